#include "WindowFixture.h"

#include <algorithm>
#include <chrono>

#include <QApplication>

#include "WindowTestSupport.h"
#include "engine/AnnouncementPort.h"
#include "engine/SearchDevice.TCP.h"
#include "qt/PageControls.h"
#include "qt/fmuSearchDevice.h"
#include "qt/fmuWorkProgress.h"

namespace {

// Only a stuck page waits this long: a register on the test's serial line is found in about a
// second, and the setup task's pauses pass at once on the manual clock.
constexpr std::chrono::seconds BusyPageLimit{60};
constexpr int RebootMs = 100;

} // namespace

WizardWindow::WizardWindow() : FServices(FSystemctl.Program(), FSystemctl.RunFolder())
{
    ResetWizardState();
    SetServiceControl(&FServices);
    platform::SetClock(&FClock);
    FSystemctl.SetInstalled(true);
    FSystemctl.SetState("active");
    SetAnnouncementPort(FreeUdpPort());
}

WizardWindow::~WizardWindow()
{
    FMain.reset();
    FRegister.reset();
    ResetWizardState();
    SetServiceControl(nullptr);
    platform::SetClock(nullptr);
    SetAnnouncementPort(TSearchDeviceTCP::AnnouncementPort);
}

void WizardWindow::Open(const std::vector<std::string>& AEmulatorArguments)
{
    FMain.reset();
    FRegister.reset();
    auto Arguments = AEmulatorArguments;
    Arguments.insert(Arguments.end(), {"--com", std::to_string(FixtureComNumber)});
    // The setup task's pause for a reboot passes at once on the manual clock; a register silent
    // for longer would miss the next search's single probe of its line.
    if (std::find(Arguments.begin(), Arguments.end(), "--reboot-time") == Arguments.end())
        Arguments.insert(Arguments.end(), {"--reboot-time", std::to_string(RebootMs)});
    FRegister = std::make_unique<TEmulatedRegister>(Arguments);
    FMain = std::make_unique<TfmMain>();
    FMain->show();
    QApplication::processEvents();
    WaitUntilIdle();
}

void WizardWindow::WaitUntilIdle() const
{
    if (!WaitWithEvents([this] { return !FMain->Flow().Busy(); }, BusyPageLimit))
        ADD_FAILURE() << "the page's work did not end";
}

bool WizardWindow::WaitForNext() const
{
    return WaitWithEvents([this] { return FMain->NextButton()->isEnabled(); }, BusyPageLimit);
}

void WizardWindow::ClickNext() const
{
    auto* Shown = FMain->VisiblePage();
    const bool Busy = dynamic_cast<TfmSearchDevice*>(Shown) || dynamic_cast<TfmWorkProgress*>(Shown);
    if (Busy && !WaitForNext())
        ADD_FAILURE() << "Next stayed disabled on " << Shown->Caption();
    FMain->NextButton()->click();
    WaitUntilIdle();
}

void WizardWindow::ClickBack() const
{
    FMain->PrevButton()->click();
    WaitUntilIdle();
}

void WizardWindow::ClickHome() const
{
    FMain->HomeButton()->click();
    WaitUntilIdle();
}

std::vector<TStep> WizardWindow::VisiblePages() const
{
    std::vector<TStep> Result;
    for (const auto Step : AllSteps)
        if (FMain->PageOf(Step)->isVisible())
            Result.push_back(Step);
    return Result;
}

void WizardWindow::Choose(TChoiceList& AList, int AValue)
{
    for (int I = 0; I < AList.count(); ++I)
        if (AList.item(I)->data(Qt::UserRole).toInt() == AValue)
            AList.setCurrentRow(I);
}
