#include "qt/fmuWorkProgress.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>

#include "flow/Texts.h"
#include "qt/Images.h"
#include "qt/PageControls.h"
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

} // namespace

TfmWorkProgress::TfmWorkProgress(TWorkProgressPresenter& APresenter)
    : TParamPage(TStep::stWorkProgress, QSize(PageWidth, PageHeight)), FPresenter(APresenter)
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

    btnStop = new QPushButton(UiText(texts::StopButton), this);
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
    lblFinal = MakeLabel(this, "lblFinal", texts::FinalExitHint, UiFont("Arial", 14));
    lblFinal->hide();
    lblFinal2 = MakeLabel(this, "lblFinal2", texts::FinalNewDeviceHint, UiFont("Arial", 14));
    lblFinal2->hide();

    Timer.setInterval(TWorkProgressPresenter::PollIntervalMs);
    connect(&Timer, &QTimer::timeout, this, [this] { FPresenter.Tick(); });
    connect(btnStop, &QPushButton::clicked, this, [this] { FPresenter.StopTask(); });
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

void TfmWorkProgress::Render()
{
    const auto& View = FPresenter.View();
    if (View.Polling && !Timer.isActive())
        Timer.start();
    else if (!View.Polling)
        Timer.stop();
    edtStatus->setText(UiText(View.Status));
    btnStop->setEnabled(View.StopEnabled);
    gifProgress->setVisible(View.ProgressVisible);
    if (View.ProgressVisible && !gifProgress->Running())
        gifProgress->Start();
    else if (!View.ProgressVisible)
        gifProgress->Stop();
    lblResult->setText(UiText(View.Result));
    SetTextColor(*lblResult, View.ResultColor);
    if (memInfo->toPlainText() != UiText(View.Info))
        memInfo->setPlainText(UiText(View.Info));
    for (QWidget* Control : std::initializer_list<QWidget*>{lblResult, memInfo, lblFinal, lblFinal2})
        Control->setVisible(View.Ended);
}
