/*
 * Converts UTF-8 to UTF-16 one code point at a time. SequenceLength reads a lead byte, and
 * DecodeAt assembles the code point or yields U+FFFD along with the number of bytes to skip.
 * AppendUtf16 then writes either one unit or a surrogate pair. Each step moves at least one byte,
 * so the loop always ends.
 */
#include "platform/Utf16Text.h"

namespace platform {

namespace {

constexpr char32_t ReplacementCharacter = 0xFFFD;
constexpr char32_t FirstSupplementary = 0x10000;
constexpr char32_t LastCodePoint = 0x10FFFF;
constexpr char32_t LastBasic = 0xFFFF;
constexpr char16_t HighSurrogate = 0xD800;
constexpr char16_t LowSurrogate = 0xDC00;
constexpr unsigned SurrogateBits = 10;
constexpr char32_t SurrogateMask = 0x3FF;

// The bytes of a UTF-8 sequence that starts with ALead; 0 for a byte no sequence starts with.
std::size_t SequenceLength(unsigned char ALead)
{
    if (ALead < 0x80)
        return 1;
    if ((ALead >> 5) == 0x6)
        return 2;
    if ((ALead >> 4) == 0xE)
        return 3;
    return (ALead >> 3) == 0x1E ? 4 : 0;
}

// The code point whose sequence starts at AAt; ALength gets the bytes it took.
char32_t DecodeAt(std::string_view AText, std::size_t AAt, std::size_t& ALength)
{
    const auto lead = static_cast<unsigned char>(AText[AAt]);
    ALength = SequenceLength(lead);
    if (ALength == 1)
        return lead;
    if (ALength == 0 || AAt + ALength > AText.size()) {
        ALength = 1;
        return ReplacementCharacter;
    }
    // The lead keeps its low bits, 7 minus the length: for a three-byte lead, 0x7F >> 3 is 0x0F,
    // the four bits that form carries.
    char32_t code = lead & (0x7Fu >> ALength);
    for (std::size_t k = 1; k < ALength; ++k) {
        const auto next = static_cast<unsigned char>(AText[AAt + k]);
        if ((next & 0xC0) != 0x80) {
            // The consumed length stops before the breaking byte, so that byte is decoded again as
            // the start of the next sequence; "\xE2A" gives U+FFFD, then 'A'.
            ALength = k;
            return ReplacementCharacter;
        }
        code = (code << 6) | (next & 0x3Fu);
    }
    return code;
}

void AppendUtf16(std::u16string& AResult, char32_t ACode)
{
    if (ACode >= FirstSupplementary && ACode <= LastCodePoint) {
        // U+1F600 minus 0x10000 is 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D and the low
        // unit is 0xDC00 + 0x200 = 0xDE00.
        ACode -= FirstSupplementary;
        AResult.push_back(static_cast<char16_t>(HighSurrogate + (ACode >> SurrogateBits)));
        AResult.push_back(static_cast<char16_t>(LowSurrogate + (ACode & SurrogateMask)));
    } else {
        // Values above U+10FFFF can come from four-byte leads up to 0xF7, and they become U+FFFD.
        AResult.push_back(static_cast<char16_t>(ACode > LastBasic ? ReplacementCharacter : ACode));
    }
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view AText)
{
    std::u16string result;
    std::size_t at = 0;
    while (at < AText.size()) {
        std::size_t length = 0;
        AppendUtf16(result, DecodeAt(AText, at, length));
        at += length;
    }
    return result;
}

} // namespace platform
