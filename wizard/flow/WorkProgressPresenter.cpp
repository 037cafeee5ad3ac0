/*
 * Runs the setup task behind the progress page. FormShow locks the frame's buttons and starts the
 * task. Tick, called by the view's timer, copies the task's status into the view until the task
 * reports completion. Tick then fills the outcome from ProgressOutcome, stops polling, re-enables
 * the buttons and turns Back into a button that closes the window.
 */
#include "flow/WorkProgressPresenter.h"

#include "engine/AnnouncementPort.h"
#include "engine/SetupEnvironment.h"
#include "engine/SetupWorkTask.h"
#include "flow/Texts.h"

TProgressOutcome ProgressOutcome(bool ASucceeded, const std::string& AFailedInfo)
{
    if (ASucceeded)
        return {texts::StatusSucceeded, texts::ResultSucceeded, clGreen, "", texts::CaptionSucceeded, clGreen};
    return {texts::StatusFailed, texts::ResultFailed, clRed, AFailedInfo, texts::CaptionFailed, clRed};
}

std::unique_ptr<ISetupEnvironment> PcSetupEnvironment()
{
    return std::make_unique<TSetupEnvironment>(AnnouncementPort());
}

// FTask is built from *FEnvironment, so FEnvironment must stay declared before FTask for the
// initializers to hand it a constructed environment.
TWorkProgressPresenter::TWorkProgressPresenter(IStepHost& AHost, std::unique_ptr<ISetupEnvironment> AEnvironment)
    : TStepPresenter(AHost),
      FEnvironment(std::move(AEnvironment)),
      FTask(std::make_unique<TSetupWorkTask>(*FEnvironment))
{
}

TWorkProgressPresenter::~TWorkProgressPresenter()
{
    // The task's own destructor waits for its worker; it goes before the environment it uses.
    FTask.reset();
}

void TWorkProgressPresenter::FormShow()
{
    Host().EnableNext(false);
    Host().EnablePrev(false);
    Host().EnableHome(false);
    Host().EnableSettings(false);
    FView = {};
    FView.StopEnabled = true;
    FView.ProgressVisible = true;
    FView.Polling = true;
    Changed();
    // Driver() raises when the driver is not installed. ShowStep runs FormShow under RunGuarded,
    // so the flow shows the error and the task does not start.
    FTask->Execute(Host().Controller(), Host().Driver());
}

void TWorkProgressPresenter::StopTask()
{
    FTask->Stop();
}

void TWorkProgressPresenter::Tick()
{
    const auto& state = FTask->State();
    if (state.IsRunning())
        FView.Status = state.Text();
    // Until completion only the status line changes, and only while the task reports it is
    // running.
    if (!state.Completed()) {
        Changed();
        return;
    }
    const auto outcome = ProgressOutcome(state.Succeeded(), state.FailedInfo());
    FView.StopEnabled = false;
    FView.Status = outcome.Status;
    FView.Result = outcome.Result;
    FView.ResultColor = outcome.ResultColor;
    FView.Info = outcome.Info;
    FView.Ended = true;
    FView.ProgressVisible = false;
    FView.Polling = false;
    Host().SetCaption(outcome.Caption, outcome.CaptionColor);
    Host().EnableHome(true);
    Host().EnableSettings(true);
    Host().EnableNext(true);
    Host().EnablePrev(true);
    Host().SetPrevText(texts::ExitButton);
    // Next keeps its action and only changes its text, while Back now closes the window through
    // baClose.
    Host().SetPrevAction(baClose);
    Host().SetNextText(texts::NewDeviceButton);
    Changed();
}
