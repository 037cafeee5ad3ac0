/*
 * Reads which network links the register starts from its settings tables. The field readers turn a
 * failed read or a value of the wrong type into 0 or an empty string, so a missing field never
 * throws. SelectLinks picks the link kinds for the device family and row of table 16. Interface
 * fills each link from that row plus the single shared row of table 21. PrefixLength and
 * NetworkKindName are small helpers for presenting a link.
 */
#include "LinkPlan.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

namespace kktemu {

using namespace kktlink; // the table coordinates

namespace {

std::int32_t IntegerField(const TSettingsTables& ATables, int ATable, int ARow, int AField)
{
    TFieldValue value;
    // Returns 0 both when the read fails and when the field holds text.
    if (ATables.Read(ATable, ARow, AField, value) != rcOk)
        return 0;
    const auto* number = std::get_if<std::int32_t>(&value);
    return number ? *number : 0;
}

std::string StringField(const TSettingsTables& ATables, int ATable, int ARow, int AField)
{
    TFieldValue value;
    if (ATables.Read(ATable, ARow, AField, value) != rcOk)
        return {};
    const auto* text = std::get_if<std::string>(&value);
    return text ? *text : std::string();
}

TIPv4 Octets(const TSettingsTables& ATables, int ARow, int AFirstField)
{
    TIPv4 address{};
    // Reads AddressFields fields in a row, starting at AFirstField, one per octet; each value is
    // cut to its low 8 bits (300 becomes 44).
    for (int i = 0; i < AddressFields; ++i)
        address[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(IntegerField(ATables, stNetwork, ARow, AFirstField + i));
    return address;
}

TNetworkLink Interface(const TSettingsTables& ATables, TNetworkKind AKind, int ARow)
{
    TNetworkLink link;
    link.Kind = AKind;
    link.Row = ARow;
    link.Static = IntegerField(ATables, stNetwork, ARow, nfStatic) != 0;
    link.Address = Octets(ATables, ARow, nfAddress);
    link.Mask = Octets(ATables, ARow, nfMask);
    // The port and the access-point settings come from the one communication row, so every link of
    // a plan shares the same port and Wi-Fi credentials.
    link.Port = static_cast<std::uint16_t>(IntegerField(ATables, stCommunication, CommunicationRow, cfTcpPort));
    if (AKind == TNetworkKind::nkWifiClient || AKind == TNetworkKind::nkWifiAccessPoint) {
        link.AccessPoint = StringField(ATables, stCommunication, CommunicationRow, cfAccessPoint);
        link.Password = StringField(ATables, stCommunication, CommunicationRow, cfAccessPointPassword);
    }
    return link;
}

} // namespace

int PrefixLength(const TIPv4& AMask)
{
    int length = 0;
    for (const auto octet : AMask)
        for (int bit = 7; bit >= 0; --bit) {
            if ((octet & (1u << bit)) == 0)
                return length;
            ++length;
        }
    return length;
}

std::string_view NetworkKindName(TNetworkKind AKind)
{
    switch (AKind) {
    case TNetworkKind::nkEthernet:
        return "Ethernet";
    case TNetworkKind::nkNCM:
        return "NCM";
    case TNetworkKind::nkRNDIS:
        return "RNDIS";
    case TNetworkKind::nkWifiClient:
        return "Wi-Fi";
    case TNetworkKind::nkWifiAccessPoint:
        // The access point leaves the switch and takes the final return, as does any value outside
        // the enumerators.
        break;
    }
    return "Wi-Fi access point";
}

bool IsUsbNetwork(TNetworkKind AKind)
{
    return AKind == TNetworkKind::nkNCM || AKind == TNetworkKind::nkRNDIS;
}

const TNetworkLink* TLinkPlan::Find(TNetworkKind AKind) const
{
    // Returns the first link of that kind, or null when the plan has none.
    for (const auto& link : Links)
        if (link.Kind == AKind)
            return &link;
    return nullptr;
}

TLinkPlan SelectLinks(const TSettingsTables& ATables, TDeviceFamily AFamily)
{
    TLinkPlan plan;
    plan.NetworkEnabled = IntegerField(ATables, stCommunication, CommunicationRow, cfNetwork) != 0;
    // With the network off, the plan has no links at all.
    if (!plan.NetworkEnabled)
        return plan;

    const auto selector = IntegerField(ATables, stCommunication, CommunicationRow, cfInterface);
    const auto usb = IntegerField(ATables, stCommunication, CommunicationRow, cfUsbNetwork);
    const auto wifi = IntegerField(ATables, stCommunication, CommunicationRow, cfWifiMode);
    auto add = [&](TNetworkKind AKind, int ARow) { plan.Links.push_back(Interface(ATables, AKind, ARow)); };
    switch (AFamily) {
    case TDeviceFamily::dfNXP:
        add(usb == usNXPRNDIS ? TNetworkKind::nkRNDIS : TNetworkKind::nkEthernet, nrEthernet);
        break;
    case TDeviceFamily::dfMH:
        // A selector that matches none of the three leaves NetworkEnabled true with an empty Links
        // list.
        if (selector == isNCM)
            add(TNetworkKind::nkNCM, nrEthernet);
        else if (selector == isRNDIS)
            add(TNetworkKind::nkRNDIS, nrEthernet);
        else if (selector == isEthernet)
            add(TNetworkKind::nkEthernet, nrEthernet);
        break;
    case TDeviceFamily::dfW:
        // For this family the order of the add calls is what keeps Links in the order Ethernet,
        // USB, Wi-Fi.
        add(TNetworkKind::nkEthernet, nrEthernet);
        if (usb == usNCM)
            add(TNetworkKind::nkNCM, nrUsbNetwork);
        else if (usb == usRNDIS)
            add(TNetworkKind::nkRNDIS, nrUsbNetwork);
        if (wifi == wmPowerSaving || wifi == wmNoPowerSaving)
            add(TNetworkKind::nkWifiClient, nrWifi);
        else if (wifi == wmAccessPoint)
            add(TNetworkKind::nkWifiAccessPoint, nrWifi);
        break;
    case TDeviceFamily::dfUnknown:
        // An unknown family, like the NXP default, always gets Ethernet on the first row.
        add(TNetworkKind::nkEthernet, nrEthernet);
        break;
    }
    return plan;
}

} // namespace kktemu
