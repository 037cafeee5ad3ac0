/*
 * Converts between dotted IPv4 text and numbers: parsing splits the text on dots into four parts,
 * and formatting writes the decimal digits of each byte into a fixed buffer.
 */
#include "Utils.IP.h"

#include <string>

#include "FerrolinkError.h"

namespace {

// A non-negative decimal number gives its low 8 bits; anything else gives 0.
std::uint8_t PartToByte(std::string_view APart)
{
    if (APart.empty())
        return 0;
    std::uint8_t value = 0;
    for (const char c : APart) {
        if (c < '0' || c > '9')
            return 0;
        // The value wraps at each step, which keeps the low 8 bits of the whole number: "256"
        // becomes 25, then 0.
        value = static_cast<std::uint8_t>(value * 10 + (c - '0'));
    }
    return value;
}

} // namespace

std::uint32_t StrToIPv4(std::string_view AText)
{
    // The appended dot ends the last part, so four parts need just three dots in AText; parts
    // after the fourth are never looked at.
    const std::string text = std::string(AText) + ".";
    std::uint32_t result = 0;
    std::size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = text.find('.', start);
        if (dot == std::string::npos)
            throw EFerrolinkError("IP address convert error: " + std::string(AText));
        result = (result << 8) | PartToByte(std::string_view(text).substr(start, dot - start));
        start = dot + 1;
    }
    return result;
}

std::string IPv4ToStr(const std::array<std::uint8_t, 4>& AAddress)
{
    constexpr std::size_t MaxLength = 15; // "255.255.255.255"
    std::array<char, MaxLength> text{};
    std::size_t length = 0;
    for (std::size_t part = 0; part < AAddress.size(); ++part) {
        if (part != 0)
            text[length++] = '.';
        const unsigned value = AAddress[part];
        // Leading digits are written only when needed: 7 gives "7" and 42 gives "42".
        if (value >= 100)
            text[length++] = static_cast<char>('0' + value / 100);
        if (value >= 10)
            text[length++] = static_cast<char>('0' + value / 10 % 10);
        text[length++] = static_cast<char>('0' + value % 10);
    }
    return {text.data(), length};
}
