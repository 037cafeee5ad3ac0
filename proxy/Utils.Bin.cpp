/*
 * Formats bytes as hex: high then low nibble looked up in a digit table, with a blank before every
 * byte but the first.
 */
#include "Utils.Bin.h"

std::string BytesToHex(std::span<const std::uint8_t> AData)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(AData.size() * 3);
    for (const std::uint8_t byte : AData) {
        if (!text.empty())
            text += ' ';
        text += Digits[byte >> 4];
        text += Digits[byte & 0x0F];
    }
    return text;
}
