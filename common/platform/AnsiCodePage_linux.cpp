#include "platform/AnsiCodePage_linux.h"
#include "platform/AnsiCodePage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <optional>

namespace platform {

namespace charset {

namespace {

constexpr std::string_view QuestionMark = "?";
constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

// Length of the UTF-8 sequence at AText: the whole sequence when it is well formed (Valid set),
// otherwise its longest well-formed beginning, at least one byte, which stands for one bad
// character.
// What a lead byte of a multi-byte sequence asks of the bytes after it: how many follow, and the
// range the first of them must lie in (the others lie in 80..BF).
struct TUtf8Lead {
    std::size_t Need = 0;
    unsigned Low = 0x80;
    unsigned High = 0xBF;
};

// Nothing for a byte that cannot start a multi-byte sequence.
std::optional<TUtf8Lead> Utf8Lead(unsigned ALead)
{
    if (ALead >= 0xC2 && ALead <= 0xDF)
        return TUtf8Lead{.Need = 1};
    if (ALead >= 0xE0 && ALead <= 0xEF) {
        TUtf8Lead Lead{.Need = 2};
        if (ALead == 0xE0)
            Lead.Low = 0xA0; // overlong
        if (ALead == 0xED)
            Lead.High = 0x9F; // surrogates
        return Lead;
    }
    if (ALead >= 0xF0 && ALead <= 0xF4) {
        TUtf8Lead Lead{.Need = 3};
        if (ALead == 0xF0)
            Lead.Low = 0x90; // overlong
        if (ALead == 0xF4)
            Lead.High = 0x8F; // beyond U+10FFFF
        return Lead;
    }
    return std::nullopt;
}

std::size_t Utf8Step(const char* AText, std::size_t ALeft, bool& Valid)
{
    const auto* P = reinterpret_cast<const unsigned char*>(AText);
    Valid = true;
    if (P[0] < 0x80)
        return 1;
    const auto Lead = Utf8Lead(P[0]);
    if (!Lead) {
        Valid = false;
        return 1;
    }

    std::size_t Length = 1;
    for (; Length <= Lead->Need; ++Length) {
        if (Length >= ALeft) {
            Valid = false;
            return Length;
        }
        const unsigned Next = P[Length];
        const unsigned Min = Length == 1 ? Lead->Low : 0x80;
        const unsigned Max = Length == 1 ? Lead->High : 0xBF;
        if (Next < Min || Next > Max) {
            Valid = false;
            return Length;
        }
    }
    return Length;
}

std::size_t SkipBadUtf8(const char* AText, std::size_t ALeft)
{
    bool Valid = false;
    return Utf8Step(AText, ALeft, Valid);
}

std::size_t SkipOneByte(const char*, std::size_t)
{
    return 1;
}

// AUtf8 with each malformed sequence replaced by AReplacement.
std::string CheckedUtf8(std::string_view AUtf8, std::string_view AReplacement)
{
    std::string Result;
    Result.reserve(AUtf8.size());
    std::size_t Pos = 0;
    while (Pos < AUtf8.size()) {
        bool Valid = false;
        const std::size_t Length = Utf8Step(AUtf8.data() + Pos, AUtf8.size() - Pos, Valid);
        if (Valid)
            Result.append(AUtf8.data() + Pos, Length);
        else
            Result.append(AReplacement);
        Pos += Length;
    }
    return Result;
}

bool IsValidUtf8(std::string_view AText)
{
    std::size_t Pos = 0;
    while (Pos < AText.size()) {
        bool Valid = false;
        Pos += Utf8Step(AText.data() + Pos, AText.size() - Pos, Valid);
        if (!Valid)
            return false;
    }
    return true;
}

std::string FastUtf8(std::string_view AText, std::string_view AReplacement)
{
    if (IsValidUtf8(AText))
        return std::string(AText);
    return CheckedUtf8(AText, AReplacement);
}

// One iconv conversion descriptor per direction and thread, reopened only when the charset
// changes: the log converts every line it writes.
class TIconvCache {
public:
    TIconvCache(bool AFromUtf8) : FFromUtf8(AFromUtf8) {}
    ~TIconvCache() { Close(); }
    TIconvCache(const TIconvCache&) = delete;
    TIconvCache& operator=(const TIconvCache&) = delete;

    // Null when iconv does not know the charset.
    iconv_t Get(const std::string& ACharset)
    {
        if (!FOpened || ACharset != FCharset) {
            Close();
            FHandle = FFromUtf8 ? iconv_open(ACharset.c_str(), "UTF-8") : iconv_open("UTF-8", ACharset.c_str());
            FCharset = ACharset;
            FOpened = true;
        }
        return FHandle == Invalid() ? nullptr : FHandle;
    }

private:
    static iconv_t Invalid() { return reinterpret_cast<iconv_t>(-1); }

    void Close()
    {
        if (FHandle != Invalid())
            iconv_close(FHandle);
        FHandle = Invalid();
        FOpened = false;
    }

    bool FFromUtf8;
    bool FOpened = false;
    std::string FCharset;
    iconv_t FHandle = Invalid();
};

thread_local TIconvCache FromUtf8Cache(true);
thread_local TIconvCache ToUtf8Cache(false);

// Runs ADescriptor over AInput; whatever it cannot convert becomes AReplacement, ASkip telling
// how many input bytes one unconvertible character takes.
std::string Convert(iconv_t ADescriptor, std::string_view AInput, std::string_view AReplacement,
                    std::size_t (*ASkip)(const char*, std::size_t), std::size_t AInitialSize)
{
    iconv(ADescriptor, nullptr, nullptr, nullptr, nullptr);

    std::string Out(std::max<std::size_t>(AInitialSize, 16), '\0');
    std::size_t Used = 0;
    auto Grow = [&](std::size_t ANeed) {
        if (Out.size() - Used < ANeed)
            Out.resize(std::max(Out.size() * 2, Used + ANeed));
    };

    char* In = const_cast<char*>(AInput.data()); // iconv's signature; the input is only read
    std::size_t InLeft = AInput.size();
    while (InLeft > 0) {
        char* OutPos = Out.data() + Used;
        std::size_t OutLeft = Out.size() - Used;
        const std::size_t Done = iconv(ADescriptor, &In, &InLeft, &OutPos, &OutLeft);
        const int Error = errno;
        Used = static_cast<std::size_t>(OutPos - Out.data());
        if (Done != static_cast<std::size_t>(-1))
            break;
        if (Error == E2BIG) {
            Out.resize(Out.size() * 2);
            continue;
        }
        if (Error != EILSEQ && Error != EINVAL)
            break;
        // EINVAL: the input ends inside a character, which is then one bad character.
        const std::size_t Skip = Error == EINVAL ? InLeft : std::min(InLeft, ASkip(In, InLeft));
        Grow(AReplacement.size());
        std::memcpy(Out.data() + Used, AReplacement.data(), AReplacement.size());
        Used += AReplacement.size();
        In += Skip;
        InLeft -= Skip;
    }

    // Shift-state charsets may owe a closing sequence.
    for (;;) {
        char* OutPos = Out.data() + Used;
        std::size_t OutLeft = Out.size() - Used;
        const std::size_t Done = iconv(ADescriptor, nullptr, nullptr, &OutPos, &OutLeft);
        const int Error = errno;
        Used = static_cast<std::size_t>(OutPos - Out.data());
        if (Done == static_cast<std::size_t>(-1) && Error == E2BIG) {
            Out.resize(Out.size() * 2);
            continue;
        }
        break;
    }
    Out.resize(Used);
    return Out;
}

std::string Normalized(std::string_view ACharset)
{
    std::string Result;
    for (const char C : ACharset) {
        if (C == '-' || C == '_')
            continue;
        Result += (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C;
    }
    return Result;
}

} // namespace

std::string LocaleCodeset(const char* ALocaleName)
{
    locale_t Locale = newlocale(LC_CTYPE_MASK, ALocaleName, static_cast<locale_t>(nullptr));
    if (Locale == static_cast<locale_t>(nullptr))
        return {};
    const char* Codeset = nl_langinfo_l(CODESET, Locale);
    std::string Result = Codeset ? Codeset : "";
    freelocale(Locale);
    return Result;
}

bool CountsAsUtf8(std::string_view ACharset)
{
    const std::string Name = Normalized(ACharset);
    return Name == "UTF8" || Name == "ANSIX3.41968" || Name == "ASCII" || Name == "USASCII";
}

std::string Utf8ToCharset(std::string_view AUtf8, const std::string& ACharset)
{
    if (CountsAsUtf8(ACharset))
        return FastUtf8(AUtf8, QuestionMark);
    iconv_t Descriptor = FromUtf8Cache.Get(ACharset);
    if (!Descriptor)
        return FastUtf8(AUtf8, QuestionMark);
    return Convert(Descriptor, AUtf8, QuestionMark, SkipBadUtf8, AUtf8.size() + 16);
}

std::string CharsetToUtf8(std::string_view AText, const std::string& ACharset)
{
    if (CountsAsUtf8(ACharset))
        return FastUtf8(AText, ReplacementCharacter);
    iconv_t Descriptor = ToUtf8Cache.Get(ACharset);
    if (!Descriptor)
        return FastUtf8(AText, ReplacementCharacter);
    return Convert(Descriptor, AText, ReplacementCharacter, SkipOneByte, AText.size() * 2 + 16);
}

} // namespace charset

namespace {

const std::string& ProcessCharset()
{
    // The environment's locale is fixed for the life of the process; ask once.
    static const std::string Name = [] {
        const std::string Codeset = charset::LocaleCodeset("");
        return Codeset.empty() || charset::CountsAsUtf8(Codeset) ? std::string("UTF-8") : Codeset;
    }();
    return Name;
}

} // namespace

std::string AnsiCodePageName()
{
    return ProcessCharset();
}

std::string Utf8ToAnsi(std::string_view AUtf8)
{
    return charset::Utf8ToCharset(AUtf8, ProcessCharset());
}

std::string AnsiToUtf8(std::string_view AAnsi)
{
    return charset::CharsetToUtf8(AAnsi, ProcessCharset());
}

} // namespace platform
