#pragma once

// The system firewall's rule for the relay: what it says (TFirewallRule, made from the settings
// by RelayFirewallRule) kept apart from the firewall that holds it (IFirewall), so that the rule
// is the same whichever firewall takes it. Plain values and single calls; a firewall object is
// used by one thread at a time.

#include <cstdint>
#include <memory>
#include <string>

#include "ClientAdmission.h"

// One inbound rule that lets a program accept TCP connections on one port, on every network
// profile (a register's USB network is an unidentified, public network to Windows), from the
// remote addresses named.
struct TFirewallRule {
    // The rule is found again by this name (the service's own).
    std::string Name;
    std::string Description;
    // The full path of the program the rule lets in.
    std::string ProgramPath;
    std::uint16_t Port = 0;
    // The firewall's list form: ranges in prefix notation separated by commas, "*" for any address.
    std::string RemoteAddresses;
};

// The rule for a relay program at AProgramPath listening on APort: from the clients AAdmission
// lets in (the local networks by default, widened by the settings).
TFirewallRule RelayFirewallRule(const std::string& AName, const std::string& ADescription,
                                const std::string& AProgramPath, std::uint16_t APort,
                                const TClientAdmission& AAdmission);

// The system's firewall. Each call raises EFerrolinkError with the system's reason when the
// firewall cannot be reached or refuses.
class IFirewall {
public:
    virtual ~IFirewall() = default;

    // ARule, in place of any rule of its name.
    virtual void AddRule(const TFirewallRule& ARule) = 0;
    // Every rule named AName; none at all is no error.
    virtual void RemoveRule(const std::string& AName) = 0;
    // Brings the rule named ARule.Name to ARule where there is one, and adds none where there is
    // none (an administrator may have removed it on purpose). True when there was one.
    virtual bool UpdateRule(const TFirewallRule& ARule) = 0;
};

// This system's firewall (Firewall_<os>.cpp): Windows Defender Firewall through its COM
// interface; on Linux none, whose calls do nothing (a distribution's firewall is the
// administrator's to open).
std::unique_ptr<IFirewall> CreateFirewall();
