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
    link.Port = static_cast<std::uint16_t>(IntegerField(ATables, stCommunication, CommunicationRow, cfTcpPort));
    if (AKind == TNetworkKind::nkWifiClient || AKind == TNetworkKind::nkWifiAccessPoint) {
        link.AccessPoint = StringField(ATables, stCommunication, CommunicationRow, cfAccessPoint);
        link.Password = StringField(ATables, stCommunication, CommunicationRow, cfAccessPointPassword);
    }
    return link;
}

} // namespace

std::optional<TIPv4> ParseIPv4(std::string_view AText)
{
    // Dotted decimal as inet_pton takes it (four parts, no leading zeros), parsed here so that the
    // model also builds where there is no BSD socket header.
    constexpr std::size_t MaxOctetDigits = 3;
    constexpr unsigned MaxOctet = 255;
    TIPv4 octets{};
    for (std::size_t i = 0; i < octets.size(); ++i) {
        if (i > 0) {
            if (AText.empty() || AText.front() != '.')
                return std::nullopt;
            AText.remove_prefix(1);
        }
        const auto digits = std::min(AText.find_first_not_of("0123456789"), AText.size());
        if (digits == 0 || digits > MaxOctetDigits || (digits > 1 && AText.front() == '0'))
            return std::nullopt;
        unsigned value = 0;
        std::from_chars(AText.data(), AText.data() + digits, value);
        if (value > MaxOctet)
            return std::nullopt;
        octets[i] = static_cast<std::uint8_t>(value);
        AText.remove_prefix(digits);
    }
    if (!AText.empty())
        return std::nullopt;
    return octets;
}

std::string IPv4Text(const TIPv4& AAddress)
{
    return fmt::format("{}.{}.{}.{}", AAddress[0], AAddress[1], AAddress[2], AAddress[3]);
}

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
    for (const auto& link : Links)
        if (link.Kind == AKind)
            return &link;
    return nullptr;
}

TLinkPlan SelectLinks(const TSettingsTables& ATables, TDeviceFamily AFamily)
{
    TLinkPlan plan;
    plan.NetworkEnabled = IntegerField(ATables, stCommunication, CommunicationRow, cfNetwork) != 0;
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
        if (selector == isNCM)
            add(TNetworkKind::nkNCM, nrEthernet);
        else if (selector == isRNDIS)
            add(TNetworkKind::nkRNDIS, nrEthernet);
        else if (selector == isEthernet)
            add(TNetworkKind::nkEthernet, nrEthernet);
        break;
    case TDeviceFamily::dfW:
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
        add(TNetworkKind::nkEthernet, nrEthernet);
        break;
    }
    return plan;
}

} // namespace kktemu
