#include "qt/fmuWorkProgress.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>

#include "qt/PageControls.h"
#include "engine/AnnouncementPort.h"
#include "engine/SetupEnvironment.h"
#include "engine/SetupWorkTask.h"
#include "qt/Images.h"
#include "qt/UiText.h"

namespace {

constexpr int PageWidth = 600;
constexpr int PageHeight = 260;
constexpr int Margin = 16;
constexpr int StatusTop = 16;
constexpr int StatusHeight = 32;
constexpr int Gap = 8;
constexpr int StopWidth = 75;
constexpr int StopHeight = 25;
constexpr int ResultTop = 64;
constexpr int ResultHeight = 24;
constexpr int InfoTop = 92;
constexpr int InfoHeight = 84;
constexpr int FinalHeight = 20;
constexpr int FinalBottomMargin = 8;

constexpr int PollIntervalMs = 200;

} // namespace

TfmWorkProgress::TfmWorkProgress()
    : TParamPage("Дождитесь окончания настройки ККТ", QSize(PageWidth, PageHeight)),
      FEnvironment(std::make_unique<TSetupEnvironment>(AnnouncementPort())),
      FTask(std::make_unique<TSetupWorkTask>(*FEnvironment))
{
    gifProgress = new TProgressAnimation(this);
    gifProgress->setObjectName(QStringLiteral("gifProgress"));
    gifProgress->hide();

    edtStatus = new QLineEdit(this);
    edtStatus->setObjectName(QStringLiteral("edtStatus"));
    edtStatus->setReadOnly(true);
    edtStatus->setFrame(false);
    edtStatus->setFocusPolicy(Qt::NoFocus);
    edtStatus->setFont(UiFont("Arial Narrow", 16));
    QPalette Face = edtStatus->palette();
    Face.setColor(QPalette::Base, Face.color(QPalette::Window));
    edtStatus->setPalette(Face);

    btnStop = new QPushButton(UiText("Прервать"), this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStop->setAutoDefault(false);
    btnStop->setEnabled(false);

    const QFont Bold16 = UiFont("Arial", 16, true);
    lblResult = MakeLabel(this, "lblResult", "", Bold16);
    lblResult->hide();
    memInfo = new QPlainTextEdit(this);
    memInfo->setObjectName(QStringLiteral("memInfo"));
    memInfo->setReadOnly(true);
    memInfo->setFrameShape(QFrame::NoFrame);
    memInfo->setFont(Bold16);
    memInfo->setPalette(Face);
    memInfo->hide();
    lblFinal = MakeLabel(this, "lblFinal", "Для завершения работы приложения нажмите \"Выход\"", UiFont("Arial", 14));
    lblFinal->hide();
    lblFinal2 =
        MakeLabel(this, "lblFinal2", "Для перехода в начало нажмите \"Настроить новую ККТ\"", UiFont("Arial", 14));
    lblFinal2->hide();

    Timer.setInterval(PollIntervalMs);
    connect(&Timer, &QTimer::timeout, this, [this] { UpdateView(); });
    connect(btnStop, &QPushButton::clicked, this, [this] { btnStopClick(); });
}

TfmWorkProgress::~TfmWorkProgress()
{
    Timer.stop();
    // The task's own destructor waits for its worker; it goes before the environment it uses.
    FTask.reset();
}

void TfmWorkProgress::resizeEvent(QResizeEvent* AEvent)
{
    TParamPage::resizeEvent(AEvent);
    const int W = width();
    const int H = height();
    gifProgress->move(Margin, StatusTop);
    const int StopLeft = W - Margin - StopWidth;
    const int StatusLeft = Margin + gifProgress->width() + Gap;
    edtStatus->setGeometry(StatusLeft, StatusTop, StopLeft - Gap - StatusLeft, StatusHeight);
    btnStop->setGeometry(StopLeft, StatusTop + (StatusHeight - StopHeight) / 2, StopWidth, StopHeight);
    lblResult->setGeometry(Margin, ResultTop, W - 2 * Margin, ResultHeight);
    memInfo->setGeometry(Margin, InfoTop, W - 2 * Margin, InfoHeight);
    lblFinal2->setGeometry(Margin, H - FinalBottomMargin - FinalHeight, W - 2 * Margin, FinalHeight);
    lblFinal->setGeometry(Margin, lblFinal2->y() - FinalHeight, W - 2 * Margin, FinalHeight);
}

void TfmWorkProgress::FormShow()
{
    Timer.start();
    auto& C = Controller();
    C.EnableNext(false);
    C.EnablePrev(false);
    C.EnableHome(false);
    C.EnableSettings(false);
    for (QWidget* Control : std::initializer_list<QWidget*>{lblResult, lblFinal, lblFinal2, memInfo})
        Control->hide();
    btnStop->setEnabled(true);
    edtStatus->clear();
    gifProgress->show();
    gifProgress->Start();
    FTask->Execute();
}

void TfmWorkProgress::UpdateView()
{
    const auto& State = FTask->State();
    if (State.IsRunning())
        edtStatus->setText(UiText(State.Text()));
    if (!State.Completed())
        return;
    btnStop->setEnabled(false);
    auto& C = Controller();
    if (State.Succeeded()) {
        edtStatus->setText(UiText("Успешно"));
        lblResult->setText(UiText("Настройка ККТ успешно завершена"));
        SetTextColor(*lblResult, clGreen);
        memInfo->clear();
        C.SetCaption("Все шаги настройки ККТ успешно пройдены", clGreen);
    } else {
        edtStatus->setText(UiText("Ошибка"));
        lblResult->setText(UiText("Ошибка: "));
        SetTextColor(*lblResult, clRed);
        memInfo->setPlainText(UiText(State.FailedInfo()));
        C.SetCaption("Ошибка", clRed);
    }
    lblResult->show();
    memInfo->show();
    gifProgress->hide();
    gifProgress->Stop();
    C.EnableHome(true);
    C.EnableSettings(true);
    C.EnableNext(true);
    C.EnablePrev(true);
    C.SetPrevText("Выход");
    C.SetPrevAction(baClose);
    C.SetNextText("Настроить новую ККТ");
    lblFinal->show();
    lblFinal2->show();
    Timer.stop();
}

void TfmWorkProgress::btnStopClick()
{
    FTask->Stop();
}

void TfmWorkProgress::Next()
{
    Controller().Home();
}
