#pragma once

#include <memory>
#include <string>

#include "LinkPlan.h"
#include "Netns.h"

// The register's network over USB as the PC sees it: a veth pair standing in for the USB cable.
// The register's end lives in a network namespace of its own and carries the register's
// table-16 address; the PC's end appears in the PC's namespace as an adapter of the kind's name
// (its alias, which is an adapter's name on Linux), up and without an address: giving it one is
// the PC's business. Everything goes with the object.
namespace kktemu {

struct TUsbNetworkOptions {
    // The PC's namespace: an `ip netns` name or a path (see TNetns::Open); empty: the namespace
    // the emulator started in.
    std::string PcNetns;
    std::string InterfaceName = "kktusb0"; // the PC's end
};

// "Remote NDIS based Internet Sharing Device" for RNDIS, "UsbNcm Host Device" for NCM.
std::string UsbAdapterAlias(TNetworkKind AKind);

class TUsbNetwork {
public:
    // Throws std::runtime_error or std::system_error when the pair cannot be made (needs root);
    // nothing is left behind then.
    TUsbNetwork(const TUsbNetworkOptions& AOptions, TNetworkKind AKind, const TIPv4& AAddress, int APrefix);
    ~TUsbNetwork();
    TUsbNetwork(const TUsbNetwork&) = delete;
    TUsbNetwork& operator=(const TUsbNetwork&) = delete;

    // Where the register's sockets on this network are made.
    const std::shared_ptr<TNetns>& RegisterNetns() const { return FRegister; }
    const std::string& PcInterface() const { return FPcInterface; }

    // Removes the PC's end of a pair that an emulator which was killed left behind. An interface
    // of that name that is not one of ours is left alone and throws std::runtime_error.
    static void RemoveLeftover(const TUsbNetworkOptions& AOptions);

private:
    std::shared_ptr<TNetns> FPc;
    std::shared_ptr<TNetns> FRegister;
    std::string FPcInterface;
};

} // namespace kktemu
