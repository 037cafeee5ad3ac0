/*
 * Builds the relay's rule with "*" when the admission lets everyone in, and otherwise joins the
 * admission's range texts with commas, e.g. two ranges become "a,b" with no trailing comma.
 */
#include "Firewall.h"

TFirewallRule RelayFirewallRule(const std::string& AName, const std::string& ADescription,
                                const std::string& AProgramPath, std::uint16_t APort,
                                const TClientAdmission& AAdmission)
{
    TFirewallRule rule{AName, ADescription, AProgramPath, APort, "*"};
    if (AAdmission.AllowsEveryone())
        return rule;
    rule.RemoteAddresses.clear();
    for (const auto& range : AAdmission.RangeTexts()) {
        if (!rule.RemoteAddresses.empty())
            rule.RemoteAddresses += ',';
        rule.RemoteAddresses += range;
    }
    return rule;
}
