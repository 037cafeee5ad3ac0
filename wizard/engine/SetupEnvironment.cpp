/*
 * Supplies the real run's environment. Each CreateNetworkSearch returns a new wrapper around a
 * TSearchDeviceTCP that listens on the port given at construction. The adapter routines forward to
 * the global functions of the same names.
 */
#include "engine/SetupEnvironment.h"

#include "engine/NetworkAdapterHelper.h"
#include "engine/SearchDevice.TCP.h"

namespace {

class TNetworkSearch final : public ISetupNetworkSearch {
public:
    explicit TNetworkSearch(std::uint16_t AAnnouncementPort) : FSearch(AAnnouncementPort) {}
    void Start() override { FSearch.Start(); }
    void Stop() override { FSearch.Stop(); }
    // Asks the search's device list for a TCP register at the moment of the call.
    std::optional<TSearchDeviceRec> FindTCP() override { return FSearch.Devices().FindTCP(); }

private:
    TSearchDeviceTCP FSearch;
};

} // namespace

TSetupEnvironment::TSetupEnvironment(std::uint16_t AAnnouncementPort) : FAnnouncementPort(AAnnouncementPort)
{
}

std::unique_ptr<ISetupNetworkSearch> TSetupEnvironment::CreateNetworkSearch()
{
    return std::make_unique<TNetworkSearch>(FAnnouncementPort);
}

void TSetupEnvironment::EnumEnabledAdapters(const std::string& ANamePart, std::vector<std::string>& AList)
{
    ::EnumEnabledAdapters(ANamePart, AList);
}

void TSetupEnvironment::SetAdapterStaticIP(const std::string& ADescription, const std::string& AIPAddress,
                                           const std::string& AMask)
{
    ::SetAdapterStaticIP(ADescription, AIPAddress, AMask);
}
