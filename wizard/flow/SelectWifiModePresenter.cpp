/*
 * Lists the Wi-Fi module's four modes and, each time the page is shown, reads the register's
 * stored mode on a task and selects it. Next writes the selection into the controller's WiFiMode,
 * which the step table matches to choose the following page.
 */
#include "flow/SelectWifiModePresenter.h"

#include <algorithm>
#include <memory>

#include "core/Abort.h"
#include "core/untController.h"
#include "engine/untDriver.h"
#include "flow/Texts.h"

using namespace kktlink;

std::vector<TWifiModeChoice> WifiModeChoices()
{
    std::vector<TWifiModeChoice> choices;
    // This order is the page's row order; its first mode is ShowModes' fallback selection.
    for (const auto mode : {WiFiModePowerSaving, WiFiModeNoPowerSaving, WiFiModeAccessPoint, WiFiModeOff})
        choices.push_back({texts::WifiModeTitle(mode), mode});
    return choices;
}

std::int32_t ReadStoredWifiMode(TKassor& ADriver)
{
    return ReadTableInteger(ADriver, stCommunication, CommunicationRow, cfWifiMode);
}

void TSelectWifiModePresenter::OnPageShow()
{
    // The view is cleared and rendered before the read, so no choices from an earlier visit show
    // while the task runs.
    FView = {};
    Changed();
    // The shared value is written by the work off the flow's thread and read by the done callback
    // afterwards.
    auto mode = std::make_shared<std::int32_t>(0);
    TKassor& driver = Host().Driver();
    Host().RunTask(
        [mode, &driver] {
            TDriverDisconnect disconnect(driver);
            *mode = ReadStoredWifiMode(driver);
        },
        [this, mode](std::exception_ptr AFailure) {
            if (AFailure)
                std::rethrow_exception(AFailure);
            ShowModes(*mode);
        });
}

void TSelectWifiModePresenter::ShowModes(std::int32_t ACurrent)
{
    FView.Choices = WifiModeChoices();
    Select(ACurrent);
    // A stored value that is none of the four modes selects the first choice instead.
    if (!FView.Selected)
        FView.Selected = FView.Choices.front().Mode;
    Changed();
}

void TSelectWifiModePresenter::Select(std::optional<std::int32_t> AMode)
{
    // Only a listed mode is accepted; anything else, or no mode, clears the selection.
    const bool listed = AMode && std::any_of(FView.Choices.begin(), FView.Choices.end(),
                                             [&](const TWifiModeChoice& AChoice) { return AChoice.Mode == *AMode; });
    FView.Selected = listed ? AMode : std::nullopt;
    Changed();
}

void TSelectWifiModePresenter::Activate()
{
    Host().Next();
}

void TSelectWifiModePresenter::Next()
{
    // Without a selection Next aborts, cancelling the move without a message.
    if (!FView.Selected)
        Abort();
    Host().Controller().WiFiMode = *FView.Selected;
}
