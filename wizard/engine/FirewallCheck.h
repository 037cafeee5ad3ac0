#pragma once

#include <cstdint>
#include <string>

// Whether the PC's firewall lets a register reach the relay: an enabled inbound rule that allows
// TCP to the relay's port from the register's address. Only reads the firewall. Windows asks
// Windows Defender Firewall through its COM interface (FirewallCheck_win32.cpp); Linux has no
// firewall of the system's to ask (a distribution's firewall is the administrator's).
//
// Threading: any thread; each call initialises COM for itself where it needs it.

enum class TFirewallVerdict : std::uint8_t {
    fvNotApplicable, // no firewall of the system's on this platform
    fvOff,           // the firewall is off for every network profile
    fvAllowed,       // Rule allows it
    fvNoRule,        // the firewall is on and no rule allows it
    fvUnknown,       // the firewall cannot be asked; Reason says why
};

struct TFirewallAnswer {
    TFirewallVerdict Verdict = TFirewallVerdict::fvUnknown;
    std::string Rule;
    std::string Reason;
};

// Whether this system has a firewall of its own to ask.
bool SystemFirewallPresent();

// AClientAddress: the register's IPv4 address as dotted text.
TFirewallAnswer CheckRelayFirewall(std::uint16_t APort, const std::string& AClientAddress);

// A rule's list of local ports ("*", "1080", "80,1000-2000") holds APort.
bool FirewallPortsHold(const std::string& APorts, std::uint16_t APort);
// A rule's list of remote addresses ("*", "LocalSubnet", "10.0.0.0/8,192.168.1.5",
// "192.168.137.1-192.168.137.254", "192.168.0.0/255.255.0.0") holds AAddress (dotted IPv4 text).
// Keywords other than LocalSubnet hold no address here.
bool FirewallAddressesHold(const std::string& AAddresses, const std::string& AAddress);
