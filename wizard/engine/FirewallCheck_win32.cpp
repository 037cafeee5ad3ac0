// Windows Defender Firewall read through its scripting object (late-bound automation, as the
// engine reads WMI): whether it is on, and its rules. Nothing is changed.
#include "engine/FirewallCheck.h"

#include <optional>

#include "engine/Automation_win32.h"
#include "platform/ComInit.h"

namespace {

using automation::TDispatch;
using automation::TVariant;

constexpr const char* PolicyProgId = "HNetCfg.FwPolicy2";
// NET_FW_PROFILE2_DOMAIN, _PRIVATE, _PUBLIC.
constexpr std::int32_t Profiles[] = {1, 2, 4};
constexpr std::int64_t DirectionInbound = 1; // NET_FW_RULE_DIR_IN
constexpr std::int64_t ActionAllow = 1;      // NET_FW_ACTION_ALLOW
constexpr std::int64_t ProtocolTcp = 6;
constexpr std::int64_t ProtocolAny = 256;

std::vector<TVariant> Arguments(std::int32_t AValue)
{
    std::vector<TVariant> result;
    result.emplace_back(AValue);
    return result;
}

// The rule's name when it lets TCP in to APort from AClient.
std::optional<std::string> AllowingRule(const TDispatch& ARule, std::uint16_t APort, const std::string& AClient)
{
    if (!ARule.Call("Enabled").Boolean().value_or(false) ||
        ARule.Call("Direction").Integer().value_or(0) != DirectionInbound ||
        ARule.Call("Action").Integer().value_or(0) != ActionAllow)
        return std::nullopt;
    const auto protocol = ARule.Call("Protocol").Integer().value_or(ProtocolAny);
    if (protocol != ProtocolTcp && protocol != ProtocolAny)
        return std::nullopt;
    // A rule for any protocol has no port list: it holds every port.
    if (!FirewallPortsHold(ARule.Call("LocalPorts").Text().value_or("*"), APort) ||
        !FirewallAddressesHold(ARule.Call("RemoteAddresses").Text().value_or("*"), AClient))
        return std::nullopt;
    return ARule.Call("Name").Text().value_or("");
}

} // namespace

bool SystemFirewallPresent()
{
    return true;
}

TFirewallAnswer CheckRelayFirewall(std::uint16_t APort, const std::string& AClientAddress)
{
    const platform::TComInit com(platform::caMultiThreaded, false);
    try {
        const auto policy = TDispatch::Create(PolicyProgId);
        bool on = false;
        for (const auto profile : Profiles)
            on = on || policy.Call("FirewallEnabled", Arguments(profile)).Boolean().value_or(true);
        if (!on)
            return {TFirewallVerdict::fvOff, {}, {}};
        const auto rules = TDispatch::FromVariant(policy.Call("Rules"), "Rules");
        std::optional<std::string> allowing;
        rules.ForEach([&](TDispatch& ARule) {
            if (!allowing)
                allowing = AllowingRule(ARule, APort, AClientAddress);
        });
        if (allowing)
            return {TFirewallVerdict::fvAllowed, *allowing, {}};
        return {TFirewallVerdict::fvNoRule, {}, {}};
    } catch (const std::exception& e) {
        return {TFirewallVerdict::fvUnknown, {}, e.what()};
    }
}
