/*
 * Drives the wizard's pages. The constructor makes one presenter per step, and each button calls
 * the current page's presenter under RunGuarded before the flow moves. Next asks the step table
 * for the following row, may ask for confirmation, records the Back link in FPrev and shows the
 * new page. Back follows that link, or falls back to the first page when there is none. Two step
 * fields are kept apart: FVisible is what the view shows, and FCurrent is what the buttons act on.
 * When a page's Next starts slow work, the move is parked in FPendingMove and carried out from the
 * task's completion callback.
 */
#include "flow/WizardFlow.h"

#include <utility>

#include "core/Abort.h"
#include "flow/AddressPresenter.h"
#include "flow/CheckProxyPresenter.h"
#include "flow/ConnectDevicePresenter.h"
#include "flow/SearchDevicePresenter.h"
#include "flow/SelectWifiModePresenter.h"
#include "flow/SelectWorkTypePresenter.h"
#include "flow/StepTable.h"
#include "flow/WifiPointPresenter.h"
#include "flow/WorkProgressPresenter.h"
#include "log/LogFile.h"

namespace {

using enum TStep;

// One presenter per page: a new page is a step, a row here and its rows in the step table.
std::unique_ptr<TStepPresenter> MakePresenter(TStep AStep, IStepHost& AHost, const TWizardSession& ASession)
{
    switch (AStep) {
    case stConnectDevice:
        return std::make_unique<TConnectDevicePresenter>(AHost);
    case stSearchDevice:
        // The session's factories are called once, here, so the search page and the progress page
        // keep what they got for the whole run.
        return std::make_unique<TSearchDevicePresenter>(AHost, ASession.SearchSources());
    case stSelectWorkType:
        return std::make_unique<TSelectWorkTypePresenter>(AHost);
    case stSetupNCMParams:
        return std::make_unique<TAddressPresenter>(AHost, TAddressPageKind::akNCM);
    case stSetupRNDISParams:
        return std::make_unique<TAddressPresenter>(AHost, TAddressPageKind::akRNDIS);
    case stSetupEthernetParams:
        return std::make_unique<TAddressPresenter>(AHost, TAddressPageKind::akEthernet);
    case stWorkProgress:
        return std::make_unique<TWorkProgressPresenter>(AHost, ASession.SetupEnvironment());
    case stCheckProxy:
        return std::make_unique<TCheckProxyPresenter>(AHost);
    case stSelectWifiMode:
        return std::make_unique<TSelectWifiModePresenter>(AHost);
    case stSetupWifiPoint:
        return std::make_unique<TWifiPointPresenter>(AHost);
    case stSetupWifiParams:
        return std::make_unique<TAddressPresenter>(AHost, TAddressPageKind::akWifi);
    }
    return nullptr;
}

} // namespace

TWizardFlow::TWizardFlow(TWizardSession ASession, IFlowDialogs& ADialogs, ITaskRunner& ARunner)
    : FSession(std::move(ASession)), FDialogs(ADialogs), FRunner(ARunner)
{
    // at() raises if a step's index falls outside the array, so every step in AllSteps needs an
    // index below StepCount.
    for (const auto step : AllSteps)
        FPresenters.at(StepIndex(step)) = MakePresenter(step, *this, FSession);
}

TWizardFlow::~TWizardFlow()
{
    // Pages go in list order; the progress page waits for a setup task that still runs.
    for (auto& presenter : FPresenters)
        presenter.reset();
}

void TWizardFlow::Start()
{
    ShowStep(FirstStep);
}

bool TWizardFlow::RunGuarded(const std::function<void()>& AAction)
{
    try {
        AAction();
        return true;
    } catch (const EAbort&) {
        return false;
    } catch (const std::exception& e) {
        GlobalLogFile().Error(e.what());
        FDialogs.ShowError(e.what());
        return false;
    }
}

void TWizardFlow::ShowStep(TStep AStep)
{
    // Showing the page that is already visible does nothing: its FormShow and OnPageShow do not
    // run again.
    if (FVisible == AStep)
        return;
    // Every button is enabled before the page's hooks run, so a page turns off only what it needs.
    // Back is then off only on the first page.
    EnableNext(true);
    EnablePrev(true);
    EnableHome(true);
    EnableSettings(true);
    const auto old = FVisible;
    EnablePrev(AStep != FirstStep);
    // Without a window attached the flow keeps its state but renders nothing.
    if (FView)
        FView->SwitchPage(old, AStep);
    auto& page = Presenter(AStep);
    // FormShow runs before the caption and the standard button texts and actions are set, so those
    // overwrite whatever FormShow changed of them. A page that wants its own texts or actions sets
    // them in OnPageShow.
    RunGuarded([&page] { page.FormShow(); });
    SetCaption(StepCaption(AStep), clBlack);
    SetPrevText(texts::BackButton);
    SetNextText(texts::NextButton);
    FFrame.PrevAction = baPrev;
    FFrame.NextAction = baNext;
    // Recorded before OnPageShow: an error raised there leaves the index naming the one visible
    // page, so that Back, Home and the next switch act on what the engineer sees.
    FVisible = AStep;
    RunGuarded([&page] { page.OnPageShow(); });
    FrameChanged();
}

void TWizardFlow::PressNext()
{
    if (Busy())
        return;
    // A page that turned Next into baClose closes the window instead of moving; the window still
    // asks its exit question.
    if (FFrame.NextAction == baClose) {
        if (FView)
            FView->CloseWindow();
        return;
    }
    const auto from = FCurrent;
    // If the page's Next raises, whether EAbort or any other error, the wizard stays on that page.
    if (!RunGuarded([this, from] { Presenter(from).Next(); }))
        return;
    if (Busy()) {
        // The page's Next reads the register; the move follows once the read has ended.
        FPendingMove = from;
        FrameChanged();
        return;
    }
    MoveOn(from);
}

void TWizardFlow::MoveOn(TStep AFrom)
{
    const TStepRow* row = nullptr;
    // If NextStepRow raises, the error is shown and the flow stays where it is.
    if (!RunGuarded([&] { row = &NextStepRow(AFrom, Controller()); }))
        return;
    // When a row is marked Confirm and the answer is No, the engineer stays on AFrom with no Back
    // link changed.
    if (row->Confirm && !FDialogs.Query(texts::ConfirmSettings))
        return;
    FCurrent = row->To;
    // The Back link is kept per target page, so reaching a page again by another way replaces
    // where Back returns.
    FPrev.at(StepIndex(row->To)) = AFrom;
    ShowStep(row->To);
}

void TWizardFlow::PressPrev()
{
    if (Busy())
        return;
    if (FFrame.PrevAction == baClose) {
        if (FView)
            FView->CloseWindow();
        return;
    }
    const auto from = FCurrent;
    if (!RunGuarded([this, from] { Presenter(from).Prev(); }))
        return;
    // A page never entered by Next has no Back link, so Back from it returns to the first page.
    const auto to = PrevStepOf(from).value_or(FirstStep);
    FCurrent = to;
    ShowStep(to);
}

void TWizardFlow::PressHome()
{
    if (Busy())
        return;
    const auto from = FCurrent;
    if (!RunGuarded([this, from] { Presenter(from).Home(); }))
        return;
    GoHome();
}

void TWizardFlow::GoHome()
{
    // When the first page is already visible, ShowStep does nothing and only FCurrent changes.
    ShowStep(FirstStep);
    FCurrent = FirstStep;
}

void TWizardFlow::CloseEvent()
{
    // Every presenter gets CloseEvent in step order, visible or not.
    for (auto& page : FPresenters)
        page->CloseEvent();
}

void TWizardFlow::Poll()
{
    FRunner.Poll();
}

void TWizardFlow::RunTask(std::function<void()> AWork, TTaskDone ADone)
{
    FRunner.Start(std::move(AWork), [this, done = std::move(ADone)](std::exception_ptr AFailure) {
        // The pending move is taken out before done runs. It goes ahead only if done ran without
        // raising and started no new task. If done started another task, the same move waits for
        // that one. If done raised, the move is dropped.
        const auto pending = std::exchange(FPendingMove, std::nullopt);
        const bool ranThrough = RunGuarded([&] { done(AFailure); });
        if (pending && ranThrough && !Busy())
            MoveOn(*pending);
        else if (pending && Busy())
            FPendingMove = pending;
        FrameChanged();
    });
    // Tells the view that Busy has turned on, so it can disable the buttons and start polling.
    FrameChanged();
}

void TWizardFlow::Next()
{
    // A page's own Next call passes the same checks as the button: it does nothing while Next is
    // disabled or work is running.
    if (NextUsable())
        PressNext();
}

void TWizardFlow::EnableNext(bool AEnable)
{
    FFrame.NextEnabled = AEnable;
    FrameChanged();
}

void TWizardFlow::EnablePrev(bool AEnable)
{
    FFrame.PrevEnabled = AEnable;
    FrameChanged();
}

void TWizardFlow::EnableHome(bool AEnable)
{
    FFrame.HomeEnabled = AEnable;
    FrameChanged();
}

void TWizardFlow::EnableSettings(bool AEnable)
{
    FFrame.SettingsEnabled = AEnable;
    FrameChanged();
}

void TWizardFlow::SetNextText(const std::string& AText)
{
    FFrame.NextText = AText;
    FrameChanged();
}

void TWizardFlow::SetPrevText(const std::string& AText)
{
    FFrame.PrevText = AText;
    FrameChanged();
}

void TWizardFlow::SetNextAction(TButtonAction AAction)
{
    // No FrameChanged here: the action is read only when PressNext or PressPrev runs.
    FFrame.NextAction = AAction;
}

void TWizardFlow::SetPrevAction(TButtonAction AAction)
{
    FFrame.PrevAction = AAction;
}

void TWizardFlow::SetCaption(const std::string& AText, TColor AColor)
{
    FFrame.Caption = AText;
    FFrame.CaptionColor = AColor;
    FrameChanged();
}

void TWizardFlow::FrameChanged()
{
    if (FView)
        FView->FrameChanged();
}
