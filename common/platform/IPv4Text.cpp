/*
 * Parses and prints dotted-decimal IPv4 addresses, consuming the text one octet at a time.
 */
#include "platform/IPv4Text.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

namespace platform {

std::optional<TIPv4> ParseIPv4(std::string_view AText)
{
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
        // "01" is refused for its leading zero, while a lone "0" passes; a fourth digit is refused
        // before parsing, so the value cannot overflow.
        if (digits == 0 || digits > MaxOctetDigits || (digits > 1 && AText.front() == '0'))
            return std::nullopt;
        unsigned value = 0;
        std::from_chars(AText.data(), AText.data() + digits, value);
        if (value > MaxOctet)
            return std::nullopt;
        octets[i] = static_cast<std::uint8_t>(value);
        AText.remove_prefix(digits);
    }
    // Anything after the fourth octet, as in "1.2.3.4.5", makes the whole text invalid.
    if (!AText.empty())
        return std::nullopt;
    return octets;
}

std::string IPv4Text(const TIPv4& AAddress)
{
    return fmt::format("{}.{}.{}.{}", AAddress[0], AAddress[1], AAddress[2], AAddress[3]);
}

} // namespace platform
