/*
 * Decides whether a firewall rule's port list or remote-address list covers one port or one IPv4
 * address. Both lists are comma-separated and their items are trimmed of blanks. AnyItem stops at
 * the first item that matches, and an item that does not parse simply does not match. Addresses
 * become 32-bit numbers with the first octet highest, so ranges and masks compare as integers.
 */
#include "engine/FirewallCheck.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <optional>
#include <string_view>

#include "platform/IPv4Text.h"

namespace {

constexpr int Ipv4Bits = 32;
constexpr unsigned ByteBits = 8;

std::string_view Trimmed(std::string_view AText)
{
    while (!AText.empty() && AText.front() == ' ')
        AText.remove_prefix(1);
    while (!AText.empty() && AText.back() == ' ')
        AText.remove_suffix(1);
    return AText;
}

// Calls AVisit with each comma-separated item until it returns true.
template <typename TVisit>
bool AnyItem(std::string_view AList, TVisit AVisit)
{
    // An empty list still yields one empty item, which matches nothing.
    while (true) {
        const auto comma = AList.find(',');
        if (AVisit(Trimmed(AList.substr(0, comma))))
            return true;
        if (comma == std::string_view::npos)
            return false;
        AList.remove_prefix(comma + 1);
    }
}

std::optional<unsigned> Number(std::string_view AText)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(AText.data(), AText.data() + AText.size(), value);
    // Empty text or trailing characters fail, so neither "" nor "80a" is a number.
    if (error != std::errc() || end != AText.data() + AText.size() || AText.empty())
        return std::nullopt;
    return value;
}

std::optional<std::uint32_t> Address(std::string_view AText)
{
    const auto parsed = platform::ParseIPv4(AText);
    if (!parsed)
        return std::nullopt;
    std::uint32_t value = 0;
    for (const auto octet : *parsed)
        value = (value << ByteBits) | octet;
    return value;
}

bool EqualsIgnoringCase(std::string_view ALeft, std::string_view ARight)
{
    return ALeft.size() == ARight.size() && std::equal(ALeft.begin(), ALeft.end(), ARight.begin(),
                                                       [](char AX, char AY) { return (AX | ' ') == (AY | ' '); });
}

bool ItemHolds(std::string_view AItem, std::uint32_t AAddress)
{
    if (AItem == "*" || EqualsIgnoringCase(AItem, "LocalSubnet"))
        return true;
    if (const auto dash = AItem.find('-'); dash != std::string_view::npos) {
        const auto first = Address(AItem.substr(0, dash));
        const auto last = Address(AItem.substr(dash + 1));
        return first && last && *first <= AAddress && AAddress <= *last;
    }
    if (const auto slash = AItem.find('/'); slash != std::string_view::npos) {
        const auto network = Address(AItem.substr(0, slash));
        const auto suffix = AItem.substr(slash + 1);
        std::uint32_t mask = 0;
        if (const auto prefix = Number(suffix)) {
            if (*prefix > Ipv4Bits)
                return false;
            // E.g. /24 gives 0xFFFFFF00; /0 is handled apart because shifting a 32-bit value by 32
            // is undefined.
            mask = *prefix == 0 ? 0 : ~std::uint32_t{0} << (Ipv4Bits - static_cast<int>(*prefix));
        } else if (const auto dotted = Address(suffix)) {
            mask = *dotted;
        } else {
            return false;
        }
        return network && (*network & mask) == (AAddress & mask);
    }
    const auto single = Address(AItem);
    return single && *single == AAddress;
}

} // namespace

bool FirewallPortsHold(const std::string& APorts, std::uint16_t APort)
{
    return AnyItem(APorts, [APort](std::string_view AItem) {
        if (AItem == "*")
            return true;
        if (const auto dash = AItem.find('-'); dash != std::string_view::npos) {
            const auto first = Number(AItem.substr(0, dash));
            const auto last = Number(AItem.substr(dash + 1));
            // Ranges include both ends, so "7000-7999" holds 7778.
            return first && last && *first <= APort && APort <= *last;
        }
        const auto single = Number(AItem);
        return single && *single == APort;
    });
}

bool FirewallAddressesHold(const std::string& AAddresses, const std::string& AAddress)
{
    // An address that is not dotted IPv4 matches nothing, not even "*".
    const auto address = Address(AAddress);
    if (!address)
        return false;
    return AnyItem(AAddresses, [&](std::string_view AItem) { return ItemHolds(AItem, *address); });
}
