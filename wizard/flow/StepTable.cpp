/*
 * Holds the wizard's transitions as an ordered list of rows, each a from step, a condition on the
 * controller and a to step. NextStepRow takes the first row from a step whose condition matches,
 * so where conditions overlap the earlier row wins. StepRoad follows those rows to list the pages
 * passed between two steps.
 */
#include "flow/StepTable.h"

#include <algorithm>
#include <array>

#include "core/OrvaneError.h"

namespace {

using enum TStep;

// A condition with no field set matches any controller.
constexpr TStepCondition Always{};

// Each helper sets one field of the condition and leaves the other two unset.
constexpr TStepCondition WorkType(TWorkType AType)
{
    return {AType, std::nullopt, std::nullopt};
}

constexpr TStepCondition Proxy(bool AOn)
{
    return {std::nullopt, std::nullopt, AOn};
}

constexpr TStepCondition WifiMode(std::int32_t AMode)
{
    return {std::nullopt, AMode, std::nullopt};
}

constexpr bool Confirmed = true;

// Order matters on CheckProxy: the wtWifi row precedes Always, so a Wi-Fi run goes on to
// SetupWifiPoint and every other to WorkProgress.
const std::array Rows{
    TStepRow{stConnectDevice, Always, stSearchDevice},
    TStepRow{stSearchDevice, Always, stSelectWorkType},

    TStepRow{stSelectWorkType, WorkType(wtNCM), stSetupNCMParams},
    TStepRow{stSelectWorkType, WorkType(wtRNDIS), stSetupRNDISParams},
    TStepRow{stSelectWorkType, WorkType(wtEthernet), stSetupEthernetParams},
    TStepRow{stSelectWorkType, WorkType(wtWifi), stSelectWifiMode},

    TStepRow{stSetupNCMParams, Proxy(true), stCheckProxy},
    TStepRow{stSetupNCMParams, Proxy(false), stWorkProgress, Confirmed},
    TStepRow{stSetupRNDISParams, Proxy(true), stCheckProxy},
    TStepRow{stSetupRNDISParams, Proxy(false), stWorkProgress, Confirmed},
    TStepRow{stSetupEthernetParams, Proxy(true), stCheckProxy},
    TStepRow{stSetupEthernetParams, Proxy(false), stWorkProgress, Confirmed},

    TStepRow{stSelectWifiMode, WifiMode(WiFiModeOff), stWorkProgress},
    TStepRow{stSelectWifiMode, WifiMode(WiFiModePowerSaving), stSetupWifiParams},
    TStepRow{stSelectWifiMode, WifiMode(WiFiModeNoPowerSaving), stSetupWifiParams},
    TStepRow{stSelectWifiMode, WifiMode(WiFiModeAccessPoint), stSetupWifiPoint},

    TStepRow{stSetupWifiParams, Proxy(true), stCheckProxy},
    TStepRow{stSetupWifiParams, Proxy(false), stSetupWifiPoint},

    TStepRow{stCheckProxy, WorkType(wtWifi), stSetupWifiPoint},
    TStepRow{stCheckProxy, Always, stWorkProgress, Confirmed},

    TStepRow{stSetupWifiPoint, Always, stWorkProgress, Confirmed},

    TStepRow{stWorkProgress, Always, stConnectDevice},
};

// An unset field matches anything; set fields must all equal the controller's. Proxy(true) matches
// whenever SocksEnabled is true, whatever the work type.
bool Matches(const TStepCondition& ACondition, const TController& AController)
{
    return (!ACondition.WorkType || *ACondition.WorkType == AController.WorkType) &&
           (!ACondition.WifiMode || *ACondition.WifiMode == AController.WiFiMode) &&
           (!ACondition.Proxy || *ACondition.Proxy == AController.WorkTypeParams().SocksEnabled);
}

} // namespace

std::span<const TStepRow> StepRows()
{
    return Rows;
}

const TStepRow& NextStepRow(TStep AFrom, const TController& AController)
{
    // The first matching row from AFrom is taken.
    const auto found = std::find_if(Rows.begin(), Rows.end(), [&](const TStepRow& ARow) {
        return ARow.From == AFrom && Matches(ARow.When, AController);
    });
    // A step with no row whose condition matches raises an error naming the page's caption.
    if (found == Rows.end())
        throw EOrvaneError(std::string("Нет перехода со страницы \"") + StepCaption(AFrom) +
                           "\" для выбранных настроек");
    return *found;
}

std::vector<TStep> StepRoad(TStep AFrom, TStep ATo, const TController& AController)
{
    std::vector<TStep> road;
    // The road lists the steps from AFrom up to but not including ATo; AFrom equal to ATo gives an
    // empty road.
    for (auto step = AFrom; step != ATo; step = NextStepRow(step, AController).To) {
        // A road longer than the pages there are goes round in a circle.
        if (road.size() == StepCount)
            throw EOrvaneError(std::string("Страница \"") + StepCaption(ATo) + "\" недостижима");
        road.push_back(step);
    }
    return road;
}
