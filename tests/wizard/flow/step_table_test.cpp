// The step table: which page follows which for every choice the pages store, where the settings
// are confirmed first, and a choice no row covers reported as an error naming the page.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

#include "core/OrvaneError.h"
#include "flow/StepTable.h"

namespace {

using enum TStep;

// One expected move: from page From, with the three choices a controller stores, the table must
// lead to To, and Confirm tells whether the settings are confirmed before that move.
struct TMoveCase {
    TStep From;
    TWorkType WorkType;
    std::int32_t WifiMode;
    bool Proxy;
    TStep To;
    bool Confirm;
};

// Builds a controller that differs from a default one only in the three choices the step table is
// tested on; the proxy flag is written through WorkTypeParams() after WorkType is already set.
TController Choices(TWorkType AWorkType, std::int32_t AWifiMode, bool AProxy)
{
    TController C;
    C.WorkType = AWorkType;
    C.WiFiMode = AWifiMode;
    C.WorkTypeParams().SocksEnabled = AProxy;
    return C;
}

// Each case looks up the row NextStepRow picks and checks both its target and its Confirm flag.
// For example, stSetupNCMParams with the proxy on goes to stCheckProxy unconfirmed, and with it
// off goes straight to stWorkProgress with Confirm true.
TEST(StepTable, EveryMoveOfTheWizard)
{
    constexpr bool On = true;
    constexpr bool Off = false;
    const TMoveCase Cases[] = {
        {stConnectDevice, wtUnknown, WiFiModeOff, Off, stSearchDevice, false},
        {stSearchDevice, wtUnknown, WiFiModeOff, Off, stSelectWorkType, false},
        {stSelectWorkType, wtNCM, WiFiModeOff, On, stSetupNCMParams, false},
        {stSelectWorkType, wtRNDIS, WiFiModeOff, On, stSetupRNDISParams, false},
        {stSelectWorkType, wtEthernet, WiFiModeOff, Off, stSetupEthernetParams, false},
        {stSelectWorkType, wtWifi, WiFiModeOff, Off, stSelectWifiMode, false},
        {stSetupNCMParams, wtNCM, WiFiModeOff, On, stCheckProxy, false},
        {stSetupNCMParams, wtNCM, WiFiModeOff, Off, stWorkProgress, true},
        {stSetupRNDISParams, wtRNDIS, WiFiModeOff, On, stCheckProxy, false},
        {stSetupEthernetParams, wtEthernet, WiFiModeOff, On, stCheckProxy, false},
        {stSetupEthernetParams, wtEthernet, WiFiModeOff, Off, stWorkProgress, true},
        {stSelectWifiMode, wtWifi, WiFiModeOff, Off, stWorkProgress, false},
        {stSelectWifiMode, wtWifi, WiFiModePowerSaving, Off, stSetupWifiParams, false},
        {stSelectWifiMode, wtWifi, WiFiModeNoPowerSaving, On, stSetupWifiParams, false},
        {stSelectWifiMode, wtWifi, WiFiModeAccessPoint, Off, stSetupWifiPoint, false},
        {stSetupWifiParams, wtWifi, WiFiModePowerSaving, On, stCheckProxy, false},
        {stSetupWifiParams, wtWifi, WiFiModePowerSaving, Off, stSetupWifiPoint, false},
        {stCheckProxy, wtWifi, WiFiModeNoPowerSaving, On, stSetupWifiPoint, false},
        {stCheckProxy, wtRNDIS, WiFiModeOff, On, stWorkProgress, true},
        {stCheckProxy, wtEthernet, WiFiModeOff, On, stWorkProgress, true},
        {stSetupWifiPoint, wtWifi, WiFiModeAccessPoint, Off, stWorkProgress, true},
        {stWorkProgress, wtEthernet, WiFiModeOff, Off, stConnectDevice, false},
    };
    for (const auto& Case : Cases) {
        // Names the page and all three choices, so a failing expectation points at its case among
        // the many that share a page.
        SCOPED_TRACE(std::string(StepName(Case.From)) + " with work type " + std::to_string(Case.WorkType) +
                     ", Wi-Fi mode " + std::to_string(Case.WifiMode) + ", proxy " + std::to_string(Case.Proxy));
        const auto& Row = NextStepRow(Case.From, Choices(Case.WorkType, Case.WifiMode, Case.Proxy));
        EXPECT_EQ(Row.To, Case.To);
        EXPECT_EQ(Row.Confirm, Case.Confirm);
    }
}

// Two choices no row covers: an unknown work type on the work type page, and Wi-Fi mode 7 on the
// Wi-Fi mode page.
TEST(StepTable, AChoiceNoRowCoversIsAnErrorThatNamesThePage)
{
    const struct {
        TStep From;
        TController Choices;
    } Cases[] = {
        {stSelectWorkType, Choices(wtUnknown, WiFiModeOff, false)},
        {stSelectWifiMode, Choices(wtWifi, 7, false)},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(StepName(Case.From));
        try {
            NextStepRow(Case.From, Case.Choices);
            // Reached only when NextStepRow returned a row instead of throwing.
            ADD_FAILURE() << "a move without a row";
        } catch (const EOrvaneError& E) {
            // The message must contain the page's caption, found as a substring; on failure the
            // whole message is printed.
            EXPECT_NE(std::string(E.what()).find(StepCaption(Case.From)), std::string::npos) << E.what();
        }
    }
}

// The pages passed from the work type to the setup: what orvane-cli fills, in this order.
TEST(StepTable, TheRoadFromTheWorkTypeToTheSetupForEachChoice)
{
    struct TRoadCase {
        TWorkType WorkType;
        std::int32_t WifiMode;
        bool Proxy;
        std::vector<TStep> Road;
    };
    // StepRoad lists the pages from the start up to, but not including, the end page. For example,
    // Ethernet without the proxy gives {stSelectWorkType, stSetupEthernetParams}, because that
    // setup page with the proxy off leads straight to stWorkProgress.
    const TRoadCase Cases[] = {
        {wtNCM, WiFiModeOff, true, {stSelectWorkType, stSetupNCMParams, stCheckProxy}},
        {wtRNDIS, WiFiModeOff, true, {stSelectWorkType, stSetupRNDISParams, stCheckProxy}},
        {wtEthernet, WiFiModeOff, false, {stSelectWorkType, stSetupEthernetParams}},
        {wtEthernet, WiFiModeOff, true, {stSelectWorkType, stSetupEthernetParams, stCheckProxy}},
        {wtWifi, WiFiModeOff, false, {stSelectWorkType, stSelectWifiMode}},
        {wtWifi, WiFiModeAccessPoint, false, {stSelectWorkType, stSelectWifiMode, stSetupWifiPoint}},
        {wtWifi, WiFiModePowerSaving, false, {stSelectWorkType, stSelectWifiMode, stSetupWifiParams, stSetupWifiPoint}},
        {wtWifi,
         WiFiModeNoPowerSaving,
         true,
         {stSelectWorkType, stSelectWifiMode, stSetupWifiParams, stCheckProxy, stSetupWifiPoint}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::to_string(Case.WorkType) + "/" + std::to_string(Case.WifiMode) + "/" +
                     std::to_string(Case.Proxy));
        EXPECT_EQ(StepRoad(stSelectWorkType, stWorkProgress, Choices(Case.WorkType, Case.WifiMode, Case.Proxy)),
                  Case.Road);
    }
}

// A road that never reaches its end is an error, not a loop: the progress page leads back to the
// first page, never to the work type page again.
TEST(StepTable, ARoadThatNeverArrivesIsAnError)
{
    // The same error type is expected as for a choice no row covers.
    EXPECT_THROW(StepRoad(stWorkProgress, stSelectWifiMode, Choices(wtEthernet, WiFiModeOff, false)), EOrvaneError);
}

// Collects every row's source and target pages; each step in AllSteps must appear in both sets.
// stConnectDevice counts as reached through the row leaving stWorkProgress.
TEST(StepTable, EveryPageButTheFirstIsReachedAndEveryPageLeads)
{
    std::set<TStep> Reached;
    std::set<TStep> Leaving;
    for (const auto& Row : StepRows()) {
        Reached.insert(Row.To);
        Leaving.insert(Row.From);
    }
    for (const auto Step : AllSteps) {
        SCOPED_TRACE(StepName(Step));
        EXPECT_TRUE(Leaving.count(Step));
        EXPECT_TRUE(Reached.count(Step));
    }
}

} // namespace
