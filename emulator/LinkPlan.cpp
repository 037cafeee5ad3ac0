#include "LinkPlan.h"

#include <algorithm>
#include <arpa/inet.h>

#include <fmt/format.h>

namespace kktemu {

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
    for (int i = 0; i < 4; ++i)
        address[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(IntegerField(ATables, 16, ARow, AFirstField + i));
    return address;
}

TNetworkLink Interface(const TSettingsTables& ATables, TNetworkKind AKind, int ARow)
{
    TNetworkLink link;
    link.Kind = AKind;
    link.Row = ARow;
    link.Static = IntegerField(ATables, 16, ARow, 1) != 0;
    link.Address = Octets(ATables, ARow, 3);
    link.Mask = Octets(ATables, ARow, 11);
    link.Port = static_cast<std::uint16_t>(IntegerField(ATables, 21, 1, 4));
    if (AKind == TNetworkKind::WifiClient || AKind == TNetworkKind::WifiAccessPoint) {
        link.AccessPoint = StringField(ATables, 21, 1, 7);
        link.Password = StringField(ATables, 21, 1, 8);
    }
    return link;
}

} // namespace

std::optional<TIPv4> ParseIPv4(std::string_view AText)
{
    in_addr addr{};
    if (::inet_pton(AF_INET, std::string(AText).c_str(), &addr) != 1)
        return std::nullopt;
    TIPv4 octets{};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&addr.s_addr);
    std::copy(bytes, bytes + 4, octets.begin());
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
    case TNetworkKind::Ethernet: return "Ethernet";
    case TNetworkKind::NCM: return "NCM";
    case TNetworkKind::RNDIS: return "RNDIS";
    case TNetworkKind::WifiClient: return "Wi-Fi";
    case TNetworkKind::WifiAccessPoint: break;
    }
    return "Wi-Fi access point";
}

bool IsUsbNetwork(TNetworkKind AKind)
{
    return AKind == TNetworkKind::NCM || AKind == TNetworkKind::RNDIS;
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
    plan.NetworkEnabled = IntegerField(ATables, 21, 1, 3) != 0;
    if (!plan.NetworkEnabled)
        return plan;

    const auto selector = IntegerField(ATables, 21, 1, 1);
    const auto usb = IntegerField(ATables, 21, 1, 9);
    const auto wifi = IntegerField(ATables, 21, 1, 6);
    auto add = [&](TNetworkKind AKind, int ARow) { plan.Links.push_back(Interface(ATables, AKind, ARow)); };
    switch (AFamily) {
    case TDeviceFamily::NXP:
        add(usb == 1 ? TNetworkKind::RNDIS : TNetworkKind::Ethernet, 1);
        break;
    case TDeviceFamily::MH:
        if (selector == 0)
            add(TNetworkKind::NCM, 1);
        else if (selector == 7)
            add(TNetworkKind::RNDIS, 1);
        else if (selector == 5)
            add(TNetworkKind::Ethernet, 1);
        break;
    case TDeviceFamily::W:
        add(TNetworkKind::Ethernet, 1);
        if (usb == 1)
            add(TNetworkKind::NCM, 2);
        else if (usb == 2)
            add(TNetworkKind::RNDIS, 2);
        if (wifi == 1 || wifi == 2)
            add(TNetworkKind::WifiClient, 3);
        else if (wifi == 3)
            add(TNetworkKind::WifiAccessPoint, 3);
        break;
    case TDeviceFamily::Unknown:
        add(TNetworkKind::Ethernet, 1);
        break;
    }
    return plan;
}

} // namespace kktemu
