#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What NetworkAdapterHelper asks of the operating system, one source per OS
// (NetworkAdapterHelper_<os>.cpp). Matching names, choosing adapters and result texts stay in
// NetworkAdapterHelper.cpp.
//
// Threading: each call opens and closes its own system handles. On Linux a call sees the network
// namespace of the calling thread.
namespace adapterplatform {

struct TAdapter {
    std::string Name;
    bool Enabled = false;
    // Its IPv4 addresses as dotted text; empty where the system cannot say.
    std::vector<std::string> IPv4Addresses;
};

// An adapter that can take a static IPv4 address: its name and the system's key for it.
struct TAdapterConfiguration {
    std::string Description;
    std::int32_t Index = 0;
};

// Hands every adapter of the PC to AVisit, one by one as the system lists them. Raises
// EOrvaneError, possibly after some adapters were handed over.
void EnumAdapters(const std::function<void(const TAdapter&)>& AVisit);
// Every adapter that EnableStatic can configure. Raises EOrvaneError.
std::vector<TAdapterConfiguration> EnumConfigurations();
// Replaces the adapter's IPv4 addresses with AIPAddress/AMask (dotted text) and brings it up;
// returns a result code of NetworkAdapterHelper.h. Raises EOrvaneError only when the system cannot
// be asked at all.
std::uint32_t EnableStatic(const TAdapterConfiguration& AConfiguration, const std::string& AIPAddress,
                           const std::string& AMask);
// The PC's IPv4 addresses as dotted text, loopback left out. Raises EOrvaneError.
std::vector<std::string> LocalAddresses();

// The PC's adapters as the wizard sees them, with the functions above as their meanings: the
// system's, unless a check puts other adapters in their place (Wine's WMI lists no adapter as
// enabled and cannot set an address).
class IAdapterSystem {
public:
    virtual ~IAdapterSystem() = default;
    virtual void EnumAdapters(const std::function<void(const TAdapter&)>& AVisit) = 0;
    virtual std::vector<TAdapterConfiguration> EnumConfigurations() = 0;
    virtual std::uint32_t EnableStatic(const TAdapterConfiguration& AConfiguration, const std::string& AIPAddress,
                                       const std::string& AMask) = 0;
    virtual std::vector<std::string> LocalAddresses() = 0;
};

// The process-wide adapters: the system's unless a check put others in their place.
IAdapterSystem& AdapterSystem();
// nullptr restores the system's; the caller keeps ownership. Set it before any window or task
// asks for adapters.
void SetAdapterSystem(IAdapterSystem* ASystem);

} // namespace adapterplatform
