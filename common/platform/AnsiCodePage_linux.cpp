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
        TUtf8Lead lead{.Need = 2};
        if (ALead == 0xE0)
            lead.Low = 0xA0; // overlong
        if (ALead == 0xED)
            lead.High = 0x9F; // surrogates
        return lead;
    }
    if (ALead >= 0xF0 && ALead <= 0xF4) {
        TUtf8Lead lead{.Need = 3};
        if (ALead == 0xF0)
            lead.Low = 0x90; // overlong
        if (ALead == 0xF4)
            lead.High = 0x8F; // beyond U+10FFFF
        return lead;
    }
    return std::nullopt;
}

std::size_t Utf8Step(const char* AText, std::size_t ALeft, bool& AValid)
{
    const auto* p = reinterpret_cast<const unsigned char*>(AText);
    AValid = true;
    if (p[0] < 0x80)
        return 1;
    const auto lead = Utf8Lead(p[0]);
    if (!lead) {
        AValid = false;
        return 1;
    }

    std::size_t length = 1;
    for (; length <= lead->Need; ++length) {
        if (length >= ALeft) {
            AValid = false;
            return length;
        }
        const unsigned next = p[length];
        const unsigned min = length == 1 ? lead->Low : 0x80;
        const unsigned max = length == 1 ? lead->High : 0xBF;
        if (next < min || next > max) {
            AValid = false;
            return length;
        }
    }
    return length;
}

std::size_t SkipBadUtf8(const char* AText, std::size_t ALeft)
{
    bool valid = false;
    return Utf8Step(AText, ALeft, valid);
}

std::size_t SkipOneByte(const char*, std::size_t)
{
    return 1;
}

// AUtf8 with each malformed sequence replaced by AReplacement.
std::string CheckedUtf8(std::string_view AUtf8, std::string_view AReplacement)
{
    std::string result;
    result.reserve(AUtf8.size());
    std::size_t pos = 0;
    while (pos < AUtf8.size()) {
        bool valid = false;
        const std::size_t length = Utf8Step(AUtf8.data() + pos, AUtf8.size() - pos, valid);
        if (valid)
            result.append(AUtf8.data() + pos, length);
        else
            result.append(AReplacement);
        pos += length;
    }
    return result;
}

bool IsValidUtf8(std::string_view AText)
{
    std::size_t pos = 0;
    while (pos < AText.size()) {
        bool valid = false;
        pos += Utf8Step(AText.data() + pos, AText.size() - pos, valid);
        if (!valid)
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

    std::string out(std::max<std::size_t>(AInitialSize, 16), '\0');
    std::size_t used = 0;
    auto grow = [&](std::size_t ANeed) {
        if (out.size() - used < ANeed)
            out.resize(std::max(out.size() * 2, used + ANeed));
    };

    char* in = const_cast<char*>(AInput.data()); // iconv's signature; the input is only read
    std::size_t inLeft = AInput.size();
    while (inLeft > 0) {
        char* outPos = out.data() + used;
        std::size_t outLeft = out.size() - used;
        const std::size_t done = iconv(ADescriptor, &in, &inLeft, &outPos, &outLeft);
        const int error = errno;
        used = static_cast<std::size_t>(outPos - out.data());
        if (done != static_cast<std::size_t>(-1))
            break;
        if (error == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        if (error != EILSEQ && error != EINVAL)
            break;
        // EINVAL: the input ends inside a character, which is then one bad character.
        const std::size_t skip = error == EINVAL ? inLeft : std::min(inLeft, ASkip(in, inLeft));
        grow(AReplacement.size());
        std::memcpy(out.data() + used, AReplacement.data(), AReplacement.size());
        used += AReplacement.size();
        in += skip;
        inLeft -= skip;
    }

    // Shift-state charsets may owe a closing sequence.
    for (;;) {
        char* outPos = out.data() + used;
        std::size_t outLeft = out.size() - used;
        const std::size_t done = iconv(ADescriptor, nullptr, nullptr, &outPos, &outLeft);
        const int error = errno;
        used = static_cast<std::size_t>(outPos - out.data());
        if (done == static_cast<std::size_t>(-1) && error == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        break;
    }
    out.resize(used);
    return out;
}

std::string Normalized(std::string_view ACharset)
{
    std::string result;
    for (const char c : ACharset) {
        if (c == '-' || c == '_')
            continue;
        result += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return result;
}

} // namespace

std::string LocaleCodeset(const char* ALocaleName)
{
    locale_t locale = newlocale(LC_CTYPE_MASK, ALocaleName, static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr))
        return {};
    const char* codeset = nl_langinfo_l(CODESET, locale);
    std::string result = codeset ? codeset : "";
    freelocale(locale);
    return result;
}

bool CountsAsUtf8(std::string_view ACharset)
{
    const std::string name = Normalized(ACharset);
    return name == "UTF8" || name == "ANSIX3.41968" || name == "ASCII" || name == "USASCII";
}

std::string Utf8ToCharset(std::string_view AUtf8, const std::string& ACharset)
{
    if (CountsAsUtf8(ACharset))
        return FastUtf8(AUtf8, QuestionMark);
    iconv_t descriptor = FromUtf8Cache.Get(ACharset);
    if (!descriptor)
        return FastUtf8(AUtf8, QuestionMark);
    return Convert(descriptor, AUtf8, QuestionMark, SkipBadUtf8, AUtf8.size() + 16);
}

std::string CharsetToUtf8(std::string_view AText, const std::string& ACharset)
{
    if (CountsAsUtf8(ACharset))
        return FastUtf8(AText, ReplacementCharacter);
    iconv_t descriptor = ToUtf8Cache.Get(ACharset);
    if (!descriptor)
        return FastUtf8(AText, ReplacementCharacter);
    return Convert(descriptor, AText, ReplacementCharacter, SkipOneByte, AText.size() * 2 + 16);
}

} // namespace charset

namespace {

const std::string& ProcessCharset()
{
    // The environment's locale is fixed for the life of the process; ask once.
    static const std::string Name = [] {
        const std::string codeset = charset::LocaleCodeset("");
        return codeset.empty() || charset::CountsAsUtf8(codeset) ? std::string("UTF-8") : codeset;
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
