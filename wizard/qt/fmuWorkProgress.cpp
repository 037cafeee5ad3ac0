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
    QPalette face = edtStatus->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Window));
    edtStatus->setPalette(face);

    btnStop = new QPushButton(UiText(texts::StopButton), this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStop->setAutoDefault(false);
    btnStop->setEnabled(false);

    const QFont bold16 = UiFont("Arial", 16, true);
    lblResult = MakeLabel(this, "lblResult", "", bold16);
    lblResult->hide();
    memInfo = MakeMemo(this, "memInfo", bold16);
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
    const int w = width();
    const int h = height();
    gifProgress->move(Margin, StatusTop);
    const int stopWidth = FitWidth(*btnStop, StopWidth);
    const int stopLeft = w - Margin - stopWidth;
    const int statusLeft = Margin + gifProgress->width() + Gap;
    edtStatus->setGeometry(statusLeft, StatusTop, stopLeft - Gap - statusLeft, StatusHeight);
    btnStop->setGeometry(stopLeft, StatusTop + (StatusHeight - StopHeight) / 2, stopWidth, StopHeight);
    lblResult->setGeometry(Margin, ResultTop, w - 2 * Margin, ResultHeight);
    memInfo->setGeometry(Margin, InfoTop, w - 2 * Margin, InfoHeight);
    lblFinal2->setGeometry(Margin, h - FinalBottomMargin - FinalHeight, w - 2 * Margin, FinalHeight);
    lblFinal->setGeometry(Margin, lblFinal2->y() - FinalHeight, w - 2 * Margin, FinalHeight);
}

void TfmWorkProgress::Render()
{
    const auto& view = FPresenter.View();
    if (view.Polling && !Timer.isActive())
        Timer.start();
    else if (!view.Polling)
        Timer.stop();
    edtStatus->setText(UiText(view.Status));
    btnStop->setEnabled(view.StopEnabled);
    gifProgress->setVisible(view.ProgressVisible);
    if (view.ProgressVisible && !gifProgress->Running())
        gifProgress->Start();
    else if (!view.ProgressVisible)
        gifProgress->Stop();
    lblResult->setText(UiText(view.Result));
    SetTextColor(*lblResult, view.ResultColor);
    if (memInfo->toPlainText() != UiText(view.Info))
        memInfo->setPlainText(UiText(view.Info));
    for (QWidget* control : std::initializer_list<QWidget*>{lblResult, memInfo, lblFinal, lblFinal2})
        control->setVisible(view.Ended);
}
