/*
 * Shows the setup task's progress from the presenter's view: status line, busy animation, stop
 * button and, once the task has ended, the result and final hints. A timer polls the presenter's
 * Tick while the view asks for polling, and stop goes to StopTask. Render sets every control from
 * the view on each call.
 */
#include "qt/fmuWorkProgress.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "flow/Texts.h"
#include "qt/Images.h"
#include "qt/PageControls.h"
#include "qt/UiText.h"

namespace layout = design::work_progress;

TfmWorkProgress::TfmWorkProgress(TWorkProgressPresenter& APresenter)
    : TParamPage(TStep::stWorkProgress, QSize(layout::Size.Width, layout::Size.Height)), FPresenter(APresenter)
{
    gifProgress = Designed(new TProgressAnimation(this), layout::Progress);
    gifProgress->hide();

    edtStatus = Designed(new QLineEdit(this), layout::Status);
    edtStatus->setReadOnly(true);
    edtStatus->setFrame(false);
    edtStatus->setFocusPolicy(Qt::NoFocus);
    // Frameless, without focus and painted in the window's colour, the read-only status line reads
    // as plain text on the page.
    QPalette face = edtStatus->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Window));
    edtStatus->setPalette(face);

    btnStop = Designed(new QPushButton(UiText(texts::StopButton), this), layout::Stop);
    btnStop->setAutoDefault(false);
    // Stop starts disabled until Render enables it from the view.
    btnStop->setEnabled(false);

    lblResult = MakeLabel(this, layout::Result, "");
    lblResult->hide();
    memInfo = MakeMemo(this, layout::Details);
    memInfo->hide();
    lblFinal = MakeLabel(this, layout::ExitHint, texts::FinalExitHint);
    lblFinal->hide();
    lblFinal2 = MakeLabel(this, layout::NewDeviceHint, texts::FinalNewDeviceHint);
    lblFinal2->hide();

    Timer.setInterval(TWorkProgressPresenter::PollIntervalMs);
    connect(&Timer, &QTimer::timeout, this, [this] { FPresenter.Tick(); });
    connect(btnStop, &QPushButton::clicked, this, [this] { FPresenter.StopTask(); });
}

design::TLayout TfmWorkProgress::Design(design::TSize APage, const design::ITextMeasure& AMeasure) const
{
    return layout::Layout(APage, AMeasure);
}

void TfmWorkProgress::Render()
{
    const auto& view = FPresenter.View();
    // The timer starts only when idle, because starting an active QTimer restarts its interval.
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
    // The memo is rewritten only when its text changed, so polling does not reset it on every
    // tick.
    if (memInfo->toPlainText() != UiText(view.Info))
        memInfo->setPlainText(UiText(view.Info));
    // The result, the details and both final hints appear together only once the view reports the
    // task ended.
    for (QWidget* control : std::initializer_list<QWidget*>{lblResult, memInfo, lblFinal, lblFinal2})
        control->setVisible(view.Ended);
}
