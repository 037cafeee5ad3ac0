#include "engine/untUtils2.h"

#include <charconv>

namespace {

constexpr unsigned char LastBlankOrControl = 0x20;
constexpr unsigned char FirstNonAscii = 0x80;
constexpr unsigned char Utf8TwoByteLead = 0xC0;
constexpr unsigned char Utf8Continuation = 0x80;
constexpr unsigned char Utf8ContinuationBits = 0x3F;
constexpr int Utf8ContinuationShift = 6;

bool IsBlankOrControl(char AChar)
{
    return static_cast<unsigned char>(AChar) <= LastBlankOrControl;
}

} // namespace

std::string_view TrimText(std::string_view AText)
{
    while (!AText.empty() && IsBlankOrControl(AText.front()))
        AText.remove_prefix(1);
    while (!AText.empty() && IsBlankOrControl(AText.back()))
        AText.remove_suffix(1);
    return AText;
}

std::optional<std::int32_t> TextToInt32(std::string_view AText)
{
    // from_chars takes a minus sign but no plus sign.
    const bool plus = !AText.empty() && AText.front() == '+';
    if (plus)
        AText.remove_prefix(1);
    if (AText.empty() || (plus && AText.front() == '-'))
        return std::nullopt;
    std::int32_t value = 0;
    const auto* end = AText.data() + AText.size();
    const auto [ptr, ec] = std::from_chars(AText.data(), end, value);
    if (ec != std::errc{} || ptr != end)
        return std::nullopt;
    return value;
}

std::string SingleByteToUtf8(std::string_view AText)
{
    std::string result;
    result.reserve(AText.size());
    for (const char c : AText) {
        const auto code = static_cast<unsigned char>(c);
        if (code < FirstNonAscii) {
            result += c;
        } else {
            result += static_cast<char>(Utf8TwoByteLead | (code >> Utf8ContinuationShift));
            result += static_cast<char>(Utf8Continuation | (code & Utf8ContinuationBits));
        }
    }
    return result;
}
