#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/SetupEnvironment.h"
#include "flow/FlowDialogs.h"
#include "flow/SearchDevicePresenter.h"
#include "flow/Step.h"
#include "flow/StepHost.h"
#include "flow/StepPresenter.h"
#include "flow/TaskRunner.h"
#include "flow/Texts.h"
#include "flow/WorkProgressPresenter.h"

// The wizard's navigation without a toolkit: the page being shown and the one being worked on,
// the Back links, the frame's buttons and caption, and one presenter per page. A front end lays
// out the frame and the pages, forwards the buttons and renders what the flow says; the flow calls
// the presenters' hooks in the main window's order and asks the step table which page follows.
// Everything runs on the thread that drives the flow (a window's user-interface thread); slow work
// goes to the task runner and its end comes back through Poll.

// Whoever owns a run of the wizard hands the flow its records and a way to the shared driver;
// where the search page looks and what the setup task works with are the PC's own unless a test
// gives its own.
struct TWizardSession {
    TController& Controller;
    // The shared fiscal driver, made on first use; raises when the driver is not installed.
    std::function<TKassor&()> Driver;
    std::function<bool()> DriverAssigned;
    std::function<TSearchSources()> SearchSources = PcSearchSources;
    std::function<std::unique_ptr<ISetupEnvironment>()> SetupEnvironment = PcSetupEnvironment;
};

// The frame around the pages: what the buttons say and whether they may be pressed, the caption.
struct TFrameState {
    bool NextEnabled = true;
    bool PrevEnabled = false;
    bool HomeEnabled = true;
    bool SettingsEnabled = true;
    std::string NextText = texts::NextButton;
    std::string PrevText = texts::BackButton;
    TButtonAction NextAction = baNext;
    TButtonAction PrevAction = baPrev;
    std::string Caption;
    TColor CaptionColor = clBlack;
};

// What the flow asks of the window that shows it.
class IFlowView {
public:
    virtual ~IFlowView() = default;
    // AOld's page is hidden (when a page was visible) and ANew's shown.
    virtual void SwitchPage(std::optional<TStep> AOld, TStep ANew) = 0;
    // The frame (buttons, caption) or the busy state changed.
    virtual void FrameChanged() = 0;
    // A button asked to close the window; the window asks the exit question as for any close.
    virtual void CloseWindow() = 0;
};

class TWizardFlow final : public IStepHost {
public:
    TWizardFlow(TWizardSession ASession, IFlowDialogs& ADialogs, ITaskRunner& ARunner);
    ~TWizardFlow() override;
    TWizardFlow(const TWizardFlow&) = delete;
    TWizardFlow& operator=(const TWizardFlow&) = delete;

    void SetView(IFlowView* AView) { FView = AView; }

    // The window was shown for the first time: the first page.
    void Start();
    // The frame's buttons.
    void PressNext();
    void PressPrev();
    void PressHome();
    // The window closes (the exit question was answered Yes): every page's CloseEvent in order.
    void CloseEvent();
    // Hands back finished slow work; a window calls it from a timer while Busy, every
    // PollIntervalMs.
    void Poll();
    static constexpr int PollIntervalMs = 20;
    // Slow work runs: the buttons wait for it.
    bool Busy() const { return FRunner.Busy(); }

    const TFrameState& Frame() const { return FFrame; }
    // Whether a button may be pressed now: enabled, and no slow work running.
    bool NextUsable() const { return FFrame.NextEnabled && !Busy(); }
    bool PrevUsable() const { return FFrame.PrevEnabled && !Busy(); }
    bool HomeUsable() const { return FFrame.HomeEnabled && !Busy(); }
    // The page shown; none before Start.
    std::optional<TStep> VisibleStep() const { return FVisible; }
    // The page the buttons act on.
    TStep CurrentStep() const { return FCurrent; }
    // Where Back from AStep returns; none before AStep was entered by Next.
    std::optional<TStep> PrevStepOf(TStep AStep) const { return FPrev.at(StepIndex(AStep)); }

    TStepPresenter& Presenter(TStep AStep) const { return *FPresenters.at(StepIndex(AStep)); }
    template <typename TPresenter>
    TPresenter& PresenterAs(TStep AStep) const
    {
        return dynamic_cast<TPresenter&>(Presenter(AStep));
    }

    // IStepHost
    TController& Controller() override { return FSession.Controller; }
    TKassor& Driver() override { return FSession.Driver(); }
    bool DriverAssigned() override { return FSession.DriverAssigned(); }
    IFlowDialogs& Dialogs() override { return FDialogs; }
    void EnableNext(bool AEnable) override;
    void EnablePrev(bool AEnable) override;
    void EnableHome(bool AEnable) override;
    void EnableSettings(bool AEnable) override;
    void SetNextText(const std::string& AText) override;
    void SetPrevText(const std::string& AText) override;
    void SetNextAction(TButtonAction AAction) override;
    void SetPrevAction(TButtonAction AAction) override;
    void SetCaption(const std::string& AText, TColor AColor) override;
    void Next() override;
    void RunTask(std::function<void()> AWork, TTaskDone ADone) override;
    bool RunGuarded(const std::function<void()>& AAction) override;

private:
    void ShowStep(TStep AStep);
    // Leaves AFrom by the step table's row for the controller's choices.
    void MoveOn(TStep AFrom);
    void GoHome();
    void FrameChanged();

    TWizardSession FSession;
    IFlowDialogs& FDialogs;
    ITaskRunner& FRunner;
    IFlowView* FView = nullptr;
    std::array<std::unique_ptr<TStepPresenter>, StepCount> FPresenters;
    std::array<std::optional<TStep>, StepCount> FPrev{};
    TFrameState FFrame;
    std::optional<TStep> FVisible;
    TStep FCurrent = FirstStep;
    // The page whose Next started slow work: the move follows when the work ran through.
    std::optional<TStep> FPendingMove;
};
