/*
 * Reads a register's network choices from its driver tables and maps them to a work type.
 * ReadInterfaceSelectors reads only the fields that the device's family uses, and SelectedWorkType
 * interprets them per family. ReadProxySettings reads the proxy fields from the network row that
 * InterfaceRow picks for the controller.
 */
#include "engine/RegisterInterface.h"

#include "engine/untDriver.h"

using namespace kktlink;

namespace {

// Keeps the low byte of each address field, so a field read as 300 gives the octet 44.
constexpr std::int32_t OctetMask = 0xFF;

} // namespace

TWorkType SelectedWorkType(TDeviceType ADevice, const TInterfaceSelectors& ASelectors)
{
    if (ASelectors.Network == 0)
        return wtUnknown;
    switch (ADevice) {
    case dtNXP:
        // An NXP register has two outcomes only: RNDIS when UsbNetwork selects it, and Ethernet
        // for any other value.
        return ASelectors.UsbNetwork == usNXPRNDIS ? wtRNDIS : wtEthernet;
    case dtMH:
        switch (ASelectors.Interface) {
        case isNCM:
            return wtNCM;
        case isRNDIS:
            return wtRNDIS;
        case isEthernet:
            return wtEthernet;
        default:
            return wtUnknown;
        }
    case dtW:
        if (ASelectors.UsbNetwork == usNCM)
            return wtNCM;
        if (ASelectors.UsbNetwork == usRNDIS)
            return wtRNDIS;
        // Wi-Fi counts only when WifiMode lies between wmPowerSaving and wmAccessPoint, both
        // included; any other value falls through to Ethernet.
        if (ASelectors.WifiMode >= wmPowerSaving && ASelectors.WifiMode <= wmAccessPoint)
            return wtWifi;
        return wtEthernet;
    case dtUnknown:
        break;
    }
    // dtUnknown breaks out of the switch, so an unknown device that has a network selected gets
    // Ethernet.
    return wtEthernet;
}

TInterfaceSelectors ReadInterfaceSelectors(TKassor& ADriver, TDeviceType ADevice)
{
    TInterfaceSelectors selectors;
    selectors.Network = ReadTableInteger(ADriver, stCommunication, CommunicationRow, cfNetwork);
    if (ADevice == dtMH)
        selectors.Interface = ReadTableInteger(ADriver, stCommunication, CommunicationRow, cfInterface);
    if (ADevice == dtNXP || ADevice == dtW)
        selectors.UsbNetwork = ReadTableInteger(ADriver, stCommunication, CommunicationRow, cfUsbNetwork);
    if (ADevice == dtW)
        selectors.WifiMode = ReadTableInteger(ADriver, stCommunication, CommunicationRow, cfWifiMode);
    return selectors;
}

TProxySettings ReadProxySettings(TKassor& ADriver, const TController& AController)
{
    const auto row = InterfaceRow(AController);
    TProxySettings proxy;
    proxy.Enabled = ReadTableInteger(ADriver, stNetwork, row, nfProxyEnabled) != 0;
    for (std::int32_t i = 0; i < AddressFields; ++i)
        proxy.Address[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(ReadTableInteger(ADriver, stNetwork, row, nfProxyAddress + i) & OctetMask);
    proxy.Port = ReadTableInteger(ADriver, stNetwork, row, nfProxyPort);
    return proxy;
}
