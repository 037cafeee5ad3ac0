/*
 * Decides whether a client address may use the relay. The constructor fills the list with the
 * local ranges, and FromSetting appends the setting's ranges after them or sets the "any" flag.
 * Allows normalizes the client and compares its leading bits with each range in turn. Each entry
 * is checked for a strict plain form before asio reads it, so one text names one network on every
 * system. IsLoopback is a separate test for addresses that reach this host.
 */
#include "ClientAdmission.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace {

// IPv4-mapped IPv6 addresses are treated as the IPv4 address they carry.
asio::ip::address Normalized(const asio::ip::address& AAddress)
{
    if (AAddress.is_v6() && AAddress.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, AAddress.to_v6());
    return AAddress;
}

unsigned MaxPrefix(const asio::ip::address& AAddress)
{
    return AAddress.is_v4() ? 32 : 128;
}

template <std::size_t N>
bool SamePrefix(const std::array<unsigned char, N>& AFirst, const std::array<unsigned char, N>& ASecond,
                unsigned APrefixLength)
{
    std::size_t i = 0;
    for (; APrefixLength >= 8; APrefixLength -= 8, ++i)
        if (AFirst[i] != ASecond[i])
            return false;
    if (APrefixLength == 0)
        return true;
    const auto mask = static_cast<unsigned char>(0xFF << (8 - APrefixLength));
    return (AFirst[i] & mask) == (ASecond[i] & mask);
}

bool InRange(const asio::ip::address& AAddress, const asio::ip::address& ANetwork, unsigned APrefix)
{
    if (AAddress.is_v4() && ANetwork.is_v4())
        return SamePrefix(AAddress.to_v4().to_bytes(), ANetwork.to_v4().to_bytes(), APrefix);
    if (AAddress.is_v6() && ANetwork.is_v6())
        return SamePrefix(AAddress.to_v6().to_bytes(), ANetwork.to_v6().to_bytes(), APrefix);
    // Mixed families never match. Normalizing the client first lets a mapped client meet the IPv4
    // ranges.
    return false;
}

bool IsSeparator(char AChar)
{
    // The cast keeps bytes above 0x7F from reaching isspace as negative values, which is
    // undefined.
    return AChar == ',' || AChar == ';' || std::isspace(static_cast<unsigned char>(AChar));
}

bool IsAny(std::string_view AText)
{
    // Only the given character is lowered, because the literal is already lowercase, so "ANY" and
    // "Any" also count.
    return AText.size() == 3 && std::equal(AText.begin(), AText.end(), "any", [](char AGiven, char AWord) {
               return std::tolower(static_cast<unsigned char>(AGiven)) == AWord;
           });
}

// An IPv4 address in its one plain form: four decimal numbers without leading zeros. Windows'
// parser also takes "1.2.3" (as 1.2.0.3) and other short forms that glibc's refuses; an entry
// must not mean another network on one system than on the other. Range checks are asio's.
bool IsPlainIPv4OrIPv6(std::string_view AText)
{
    // Any text with a colon goes to asio unchecked, as IPv6.
    if (AText.find(':') != std::string_view::npos)
        return true;
    constexpr std::size_t Parts = 4;
    constexpr std::size_t MaxDigits = 3;
    std::size_t parts = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = std::min(AText.find('.', start), AText.size());
        const std::string_view part = AText.substr(start, dot - start);
        if (part.empty() || part.size() > MaxDigits || (part.size() > 1 && part[0] == '0') ||
            !std::all_of(part.begin(), part.end(), [](char AChar) { return AChar >= '0' && AChar <= '9'; }))
            return false;
        ++parts;
        if (dot == AText.size())
            return parts == Parts;
        start = dot + 1;
    }
}

} // namespace

TClientAdmission::TClientAdmission()
{
    const std::pair<const char*, unsigned> local[] = {
        {"127.0.0.0", 8},    {"10.0.0.0", 8}, {"172.16.0.0", 12}, {"192.168.0.0", 16},
        {"169.254.0.0", 16}, {"::1", 128},    {"fc00::", 7},      {"fe80::", 10},
    };
    for (const auto& [network, prefix] : local)
        FRanges.push_back({asio::ip::make_address(network), prefix});
}

TClientAdmission TClientAdmission::FromSetting(std::string_view AValue, std::vector<std::string>& AErrors)
{
    TClientAdmission admission;
    std::size_t pos = 0;
    while (pos < AValue.size()) {
        if (IsSeparator(AValue[pos])) {
            ++pos;
            continue;
        }
        std::size_t end = pos;
        while (end < AValue.size() && !IsSeparator(AValue[end]))
            ++end;
        const std::string_view entry = AValue.substr(pos, end - pos);
        pos = end;

        if (IsAny(entry)) {
            admission.FEveryone = true;
            continue;
        }
        const std::size_t slash = entry.find('/');
        // ec starts as an error, so an entry refused by the form check fails without being parsed.
        std::error_code ec = std::make_error_code(std::errc::invalid_argument);
        asio::ip::address network;
        if (IsPlainIPv4OrIPv6(entry.substr(0, slash)))
            network = asio::ip::make_address(std::string(entry.substr(0, slash)), ec);
        // With no slash, the entry is a single host: /32 or /128.
        unsigned prefix = ec ? 0 : MaxPrefix(network);
        if (!ec && slash != std::string_view::npos) {
            const std::string_view digits = entry.substr(slash + 1);
            // The whole suffix must be digits that are all consumed. "/8x", an empty "/", "/-1"
            // and values past MaxPrefix, such as "/33" on IPv4, all end up as errors.
            const auto [ptr, err] = std::from_chars(digits.data(), digits.data() + digits.size(), prefix);
            if (digits.empty() || err != std::errc() || ptr != digits.data() + digits.size() ||
                prefix > MaxPrefix(network))
                ec = std::make_error_code(std::errc::invalid_argument);
        }
        if (ec) {
            AErrors.emplace_back(entry);
            continue;
        }
        if (network.is_v6() && network.to_v6().is_v4_mapped() && prefix >= 96) {
            network = Normalized(network);
            prefix -= 96;
        }
        // Ranges only add to the local ones, and duplicates are kept.
        admission.FRanges.push_back({network, prefix});
    }
    return admission;
}

bool TClientAdmission::Allows(const asio::ip::address& AClient) const
{
    // "any" wins over every range, wherever it stood in the setting.
    if (FEveryone)
        return true;
    const auto client = Normalized(AClient);
    return std::any_of(FRanges.begin(), FRanges.end(),
                       [&](const TRange& ARange) { return InRange(client, ARange.Network, ARange.PrefixLength); });
}

std::vector<std::string> TClientAdmission::RangeTexts() const
{
    std::vector<std::string> texts;
    texts.reserve(FRanges.size());
    for (const auto& range : FRanges)
        texts.push_back(range.Network.to_string() + "/" + std::to_string(range.PrefixLength));
    return texts;
}

bool TClientAdmission::IsLoopback(const asio::ip::address& AAddress)
{
    const auto address = Normalized(AAddress);
    if (address.is_v4()) {
        const auto first = address.to_v4().to_bytes()[0];
        return first == 127 || first == 0;
    }
    // For IPv6, only ::1 and :: count.
    return address.is_loopback() || address.is_unspecified();
}
