/*
 * Linux side of the firewall check: no system firewall, so every answer is "not applicable".
 */
#include "engine/FirewallCheck.h"

TFirewallAnswer CheckRelayFirewall(std::uint16_t, const std::string&)
{
    return {TFirewallVerdict::fvNotApplicable, {}, {}};
}

bool SystemFirewallPresent()
{
    return false;
}
