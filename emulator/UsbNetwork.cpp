#include "UsbNetwork.h"

#include <cstdio>
#include <stdexcept>

#include "Rtnetlink.h"

namespace kktemu {

namespace {

// The register's end, inside its own namespace.
constexpr const char* RegisterInterface = "usb0";

bool IsOurs(const TInterfaceInfo& AInfo)
{
    return AInfo.Kind == "veth" && (AInfo.Alias == UsbAdapterAlias(TNetworkKind::nkRNDIS) ||
                                    AInfo.Alias == UsbAdapterAlias(TNetworkKind::nkNCM));
}

} // namespace

std::string UsbAdapterAlias(TNetworkKind AKind)
{
    return AKind == TNetworkKind::nkNCM ? "UsbNcm Host Device" : "Remote NDIS based Internet Sharing Device";
}

TUsbNetwork::TUsbNetwork(const TUsbNetworkOptions& AOptions, TNetworkKind AKind, const TIPv4& AAddress, int APrefix)
    : FPc(TNetns::Open(AOptions.PcNetns)), FRegister(TNetns::Create()), FPcInterface(AOptions.InterfaceName)
{
    RemoveLeftover(AOptions);
    // The pair is made and named inside the register's namespace, so that the PC sees its
    // adapter only once it has its name; until the move, a failure takes the pair away with
    // the namespace.
    TRtnetlink inside(*FRegister);
    inside.AddVethPair(RegisterInterface, FPcInterface);
    inside.SetAlias(FPcInterface, UsbAdapterAlias(AKind));
    inside.SetUp("lo");
    inside.AddAddress(RegisterInterface, AAddress, APrefix);
    inside.SetUp(RegisterInterface);
    inside.MoveTo(FPcInterface, *FPc);
    try {
        TRtnetlink(*FPc).SetUp(FPcInterface);
    } catch (...) {
        inside.Delete(RegisterInterface);
        throw;
    }
}

TUsbNetwork::~TUsbNetwork()
{
    try {
        TRtnetlink(*FPc).Delete(FPcInterface);
    } catch (const std::exception& e) {
        // Closing the register's namespace removes the pair all the same, only later.
        std::fprintf(stderr, "kkt-emulator: %s\n", e.what());
    }
}

void TUsbNetwork::RemoveLeftover(const TUsbNetworkOptions& AOptions)
{
    TRtnetlink pc(*TNetns::Open(AOptions.PcNetns));
    const auto found = pc.Find(AOptions.InterfaceName);
    if (!found)
        return;
    if (!IsOurs(*found))
        throw std::runtime_error("the interface " + AOptions.InterfaceName +
                                 " exists and is not a USB network of kkt-emulator");
    pc.Delete(AOptions.InterfaceName);
}

} // namespace kktemu
