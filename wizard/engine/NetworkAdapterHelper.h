#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The PC's network adapters: finds the enabled ones by a part of their name, gives one a static
// IPv4 address, and proposes a free address for the adapter that faces a register's USB network.
//
// Threading: no state of its own; every call opens and closes its own connection to the system,
// so calls may come from any thread (never two at once is the callers' rule, not a need). On
// Linux a call works in the network namespace of the calling thread.

// The name parts of the adapters a register's USB network shows on the PC.
constexpr const char* NCMAdapterNamePart = "UsbNcm";
constexpr const char* RNDISAdapterNamePart = "Remote NDIS";

// Result codes of EnableStaticAddress, as the system's adapter configuration returns them.
constexpr std::uint32_t AdapterSuccess = 0;
constexpr std::uint32_t AdapterSuccessRebootRequired = 1;
constexpr std::uint32_t AdapterUnknownFailure = 65;
constexpr std::uint32_t AdapterInvalidSubnetMask = 66;
constexpr std::uint32_t AdapterInvalidIPAddress = 70;
constexpr std::uint32_t AdapterAccessDenied = 91;
constexpr std::uint32_t AdapterOutOfMemory = 92;
constexpr std::uint32_t AdapterNotFound = 94;
constexpr std::uint32_t AdapterIPConflict = 0x80071392u;

// Fills AList (cleared first) with the names of the enabled adapters whose name contains
// ANamePart, ignoring letter case: "UsbNcm" for NCM adapters, "Remote NDIS" for RNDIS ones. On
// Linux an adapter's name is its alias when it has one, otherwise a description from its driver
// with the interface name. Never raises: a failure is logged and leaves what was found before it.
void EnumEnabledAdapters(const std::string& ANamePart, std::vector<std::string>& AList);

// An adapter as the system lists it, enabled or not, with its IPv4 addresses (dotted text).
struct TAdapterState {
    std::string Name;
    bool Enabled = false;
    std::vector<std::string> IPv4Addresses;
};

// Every adapter, enabled or not, whose name contains ANamePart (ignoring letter case, as
// EnumEnabledAdapters). Only reads. Raises EOrvaneError when the adapters cannot be listed.
std::vector<TAdapterState> FindAdapters(const std::string& ANamePart);

// Gives every adapter named ADescription (a name EnumEnabledAdapters listed) the address AIPAddress
// with the mask AMask (dotted text) in place of its IPv4 addresses, and brings it up. Returns the
// last adapter's code (AdapterNotFound when no adapter has that name) and puts its text into
// AResultText. Raises EOrvaneError when the system cannot be asked at all.
std::uint32_t EnableStaticAddress(const std::string& ADescription, const std::string& AIPAddress,
                                  const std::string& AMask, std::string& AResultText);

// EnableStaticAddress that raises EOrvaneError "<code>, <text>" for every code but 0.
void SetAdapterStaticIP(const std::string& ADescription, const std::string& AIPAddress, const std::string& AMask);

// The text of an EnableStaticAddress code; "Unknown error" for a code it does not know.
std::string AdapterResultText(std::uint32_t ACode);

// Fills AList (cleared first) with the PC's IPv4 addresses as dotted text, loopback left out.
// Raises EOrvaneError when they cannot be read.
void GetLocalAddresses(std::vector<std::string>& AList);

// The first 192.168.137.N, N from 1, that is not one of the PC's addresses (192.168.137.255 when
// all are); 192.168.137.1 when the addresses cannot be read.
std::string DefaultAdapterAddress();
