/*
 * Byte-level text helpers with no shared state: trimming by byte value, integer parsing handed to
 * platform::ParseInt32, and widening of single-byte text into UTF-8.
 */
#include "engine/untUtils2.h"

#include "platform/NumberText.h"

namespace {

constexpr unsigned char LastBlankOrControl = 0x20;
constexpr unsigned char FirstNonAscii = 0x80;
constexpr unsigned char Utf8TwoByteLead = 0xC0;
constexpr unsigned char Utf8Continuation = 0x80;
constexpr unsigned char Utf8ContinuationBits = 0x3F;
constexpr int Utf8ContinuationShift = 6;

bool IsBlankOrControl(char AChar)
{
    // The compare is unsigned, so bytes 0x80 and above, negative as char, are never trimmed.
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
    return platform::ParseInt32(AText);
}

std::string SingleByteToUtf8(std::string_view AText)
{
    std::string result;
    result.reserve(AText.size());
    for (const char c : AText) {
        const auto code = static_cast<unsigned char>(c);
        // Bytes below 0x80 are copied; any other byte becomes two UTF-8 bytes built from its top
        // two bits and its low six, e.g. 0xE9 gives 0xC3 0xA9.
        if (code < FirstNonAscii) {
            result += c;
        } else {
            result += static_cast<char>(Utf8TwoByteLead | (code >> Utf8ContinuationShift));
            result += static_cast<char>(Utf8Continuation | (code & Utf8ContinuationBits));
        }
    }
    return result;
}
