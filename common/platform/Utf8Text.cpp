#include "platform/Utf8Text.h"

namespace platform {

namespace {

constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";
constexpr unsigned char ContinuationFirst = 0x80;
constexpr unsigned char ContinuationLast = 0xBF;

// The bytes a sequence starting with ALead takes, and the range its second byte must lie in (the
// range that keeps out overlong forms, surrogates and code points beyond U+10FFFF); 0 bytes for a
// byte no sequence starts with. Every later byte of a sequence is a plain continuation byte.
struct TLead {
    std::size_t Length = 0;
    unsigned char SecondFirst = ContinuationFirst;
    unsigned char SecondLast = ContinuationLast;
};

TLead LeadOf(unsigned char AByte)
{
    if (AByte < 0x80)
        return {1};
    if (AByte >= 0xC2 && AByte <= 0xDF)
        return {2};
    if (AByte == 0xE0)
        return {3, 0xA0, ContinuationLast};
    if (AByte == 0xED)
        return {3, ContinuationFirst, 0x9F};
    if (AByte >= 0xE1 && AByte <= 0xEF)
        return {3};
    if (AByte == 0xF0)
        return {4, 0x90, ContinuationLast};
    if (AByte >= 0xF1 && AByte <= 0xF3)
        return {4};
    if (AByte == 0xF4)
        return {4, ContinuationFirst, 0x8F};
    return {};
}

// How many bytes from AAt form a well-formed character; when none does, ABroken gets the length of
// the ill-formed part to replace (at least 1).
std::size_t WellFormedAt(std::string_view AText, std::size_t AAt, std::size_t& ABroken)
{
    const auto lead = LeadOf(static_cast<unsigned char>(AText[AAt]));
    ABroken = 1;
    if (lead.Length == 0)
        return 0;
    for (std::size_t k = 1; k < lead.Length; ++k) {
        if (AAt + k >= AText.size())
            return 0;
        const auto next = static_cast<unsigned char>(AText[AAt + k]);
        const auto first = k == 1 ? lead.SecondFirst : ContinuationFirst;
        const auto last = k == 1 ? lead.SecondLast : ContinuationLast;
        if (next < first || next > last)
            return 0;
        ABroken = k + 1;
    }
    return lead.Length;
}

} // namespace

bool IsUtf8(std::string_view AText)
{
    std::size_t at = 0;
    while (at < AText.size()) {
        std::size_t broken = 0;
        const auto length = WellFormedAt(AText, at, broken);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

std::string ValidUtf8(std::string_view AText)
{
    if (IsUtf8(AText))
        return std::string(AText);
    std::string result;
    result.reserve(AText.size() + ReplacementCharacter.size());
    std::size_t at = 0;
    while (at < AText.size()) {
        std::size_t broken = 0;
        if (const auto length = WellFormedAt(AText, at, broken); length > 0) {
            result.append(AText.substr(at, length));
            at += length;
        } else {
            result.append(ReplacementCharacter);
            at += broken;
        }
    }
    return result;
}

} // namespace platform
