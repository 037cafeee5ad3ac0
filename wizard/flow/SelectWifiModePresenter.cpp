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
    std::vector<TWifiModeChoice> Choices;
    for (const auto Mode : {WiFiModePowerSaving, WiFiModeNoPowerSaving, WiFiModeAccessPoint, WiFiModeOff})
        Choices.push_back({texts::WifiModeTitle(Mode), Mode});
    return Choices;
}

void TSelectWifiModePresenter::OnPageShow()
{
    FView = {};
    Changed();
    auto Mode = std::make_shared<std::int32_t>(0);
    TKassor& Driver = Host().Driver();
    Host().RunTask(
        [Mode, &Driver] {
            TDriverDisconnect Disconnect(Driver);
            *Mode = ReadTableInteger(Driver, stCommunication, CommunicationRow, cfWifiMode);
        },
        [this, Mode](std::exception_ptr AFailure) {
            if (AFailure)
                std::rethrow_exception(AFailure);
            ShowModes(*Mode);
        });
}

void TSelectWifiModePresenter::ShowModes(std::int32_t ACurrent)
{
    FView.Choices = WifiModeChoices();
    Select(ACurrent);
    if (!FView.Selected)
        FView.Selected = FView.Choices.front().Mode;
    Changed();
}

void TSelectWifiModePresenter::Select(std::optional<std::int32_t> AMode)
{
    const bool Listed = AMode && std::any_of(FView.Choices.begin(), FView.Choices.end(),
                                             [&](const TWifiModeChoice& AChoice) { return AChoice.Mode == *AMode; });
    FView.Selected = Listed ? AMode : std::nullopt;
    Changed();
}

void TSelectWifiModePresenter::Activate()
{
    Host().Next();
}

void TSelectWifiModePresenter::Next()
{
    if (!FView.Selected)
        Abort();
    Host().Controller().WiFiMode = *FView.Selected;
}
