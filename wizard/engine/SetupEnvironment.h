#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/SearchDevice.Types.h"

// What the setup task needs beyond the register's driver: a network search that finds the
// register once it is back from its reboot, and the PC's network adapters. The real run uses
// the wizard's network discovery and adapter routines; tests give their own. Used from the
// setup task's worker thread only.

class ISetupNetworkSearch {
public:
    virtual ~ISetupNetworkSearch() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // The first register verified on the network so far.
    virtual std::optional<TSearchDeviceRec> FindTCP() = 0;
};

class ISetupEnvironment {
public:
    virtual ~ISetupEnvironment() = default;
    virtual std::unique_ptr<ISetupNetworkSearch> CreateNetworkSearch() = 0;
    // The enabled adapters whose name holds ANamePart; never raises.
    virtual void EnumEnabledAdapters(const std::string& ANamePart, std::vector<std::string>& AList) = 0;
    // Raises with "<code>, <text>" when the adapter cannot be given the address.
    virtual void SetAdapterStaticIP(const std::string& ADescription, const std::string& AIPAddress,
                                    const std::string& AMask) = 0;
};

// The real run: the wizard's network discovery and the PC's adapter routines.
class TSetupEnvironment final : public ISetupEnvironment {
public:
    static constexpr std::uint16_t AnnouncementPort = 16327;

    // AAnnouncementPort: where registers' announcements are taken (tests give their own).
    explicit TSetupEnvironment(std::uint16_t AAnnouncementPort = AnnouncementPort);

    std::unique_ptr<ISetupNetworkSearch> CreateNetworkSearch() override;
    void EnumEnabledAdapters(const std::string& ANamePart, std::vector<std::string>& AList) override;
    void SetAdapterStaticIP(const std::string& ADescription, const std::string& AIPAddress,
                            const std::string& AMask) override;

private:
    std::uint16_t FAnnouncementPort;
};
