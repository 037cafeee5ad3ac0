// Input: the text of a profile file, optionally followed by "\0" section "\1" key "\1" value for
// one change. Reading any text must neither crash nor break the reading rules, writing the text
// back must not change what it says, and a change must read back or leave the text untouched.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FerrolinkError.h"
#include "IniFile.h"

namespace {

void Require(bool ACondition)
{
    if (!ACondition)
        std::abort();
}

// Returns the text before ASeparator and removes it and the separator from AInput. "a\1b" gives
// "a" and leaves "b"; without a separator, all of AInput is returned and AInput is left empty.
std::string_view NextPart(std::string_view& AInput, char ASeparator)
{
    const auto end = AInput.find(ASeparator);
    const auto part = AInput.substr(0, end);
    AInput.remove_prefix(end == std::string_view::npos ? AInput.size() : end + 1);
    return part;
}

bool IsPlainAscii(std::string_view AText)
{
    // Tab is allowed. Bytes from 0x80 up fail either as negative (signed char) or above 0x7E
    // (unsigned char).
    for (const char c : AText)
        if (c != '\t' && (c < 0x20 || c > 0x7E))
            return false;
    return true;
}

std::vector<std::string> ReadAll(const TIniText& AText, const std::vector<std::string_view>& ASections,
                                 const std::vector<std::string_view>& AKeys)
{
    std::vector<std::string> values;
    for (const auto section : ASections)
        for (const auto key : AKeys) {
            const auto value = AText.Value(section, key);
            Require(!value || (value->size() <= 4 * IniMaxStringLength && value->find('\n') == std::string::npos));
            // The number is discarded: converting any value read must simply not crash.
            if (value)
                StrToIntDef(*value, 0);
            values.push_back(value ? "=" + *value : "");
        }
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
    std::string_view input(reinterpret_cast<const char*>(AData), ASize);
    const auto file = NextPart(input, '\0');
    // With no change given, the change is to settings/LogFile with an empty value.
    const auto section = input.empty() ? std::string_view("settings") : NextPart(input, '\1');
    const auto key = input.empty() ? std::string_view("LogFile") : NextPart(input, '\1');
    const auto value = input;

    // The change's own section and key join the fixed names, so every read check also covers the
    // entry that was changed.
    const std::vector<std::string_view> sections{"settings", "SETTINGS", "Настройки", "", section};
    const std::vector<std::string_view> keys{"ServerPort", "Log", "LogEx", "LogFile", "", key};

    auto text = TIniText::Parse(file);
    const auto values = ReadAll(text, sections, keys);
    const auto bytes = text.Bytes();
    Require(ReadAll(TIniText::Parse(bytes), sections, keys) == values);

    try {
        text.SetValue(section, key, value);
    } catch (const EFerrolinkError&) {
        // A refused change must leave the text byte for byte as it was.
        Require(text.Bytes() == bytes);
        return 0;
    }
    // Only plain ASCII values are compared, cut to IniMaxStringLength; other values are held only
    // to the reread check below.
    if (IsPlainAscii(value))
        Require(text.Value(section, key) == std::string(value.substr(0, IniMaxStringLength)));
    Require(ReadAll(TIniText::Parse(text.Bytes()), sections, keys) == ReadAll(text, sections, keys));
    return 0;
}
