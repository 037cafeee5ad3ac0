// Randomized tests of the profile file reader and writer: generated files whose meaning is known,
// the same files with random damage, random numbers, and random sequences of changes to a real
// file. Every run uses the same seeds; a failure names its seed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <map>
#include <optional>
#include <random>

#include "IniFile.h"
#include "platform/AnsiCodePage.h"
#include "settings_test_files.h"

namespace {

using TRandom = std::mt19937;

const std::vector<std::string> SectionNames{"settings", "Other", "Настройки", "a b", "x.y"};
const std::vector<std::string> KeyNames{"ServerPort", "Log", "LogFile", "Ключ", "k"};

std::size_t Pick(TRandom& ARandom, std::size_t ACount)
{
    // Gives an index from 0 to ACount - 1 inclusive, each equally likely; Pick(r, 3) yields 0, 1
    // or 2, so callers pass a size or a count of cases.
    return std::uniform_int_distribution<std::size_t>(0, ACount - 1)(ARandom);
}

bool Chance(TRandom& ARandom, double AProbability)
{
    return std::bernoulli_distribution(AProbability)(ARandom);
}

// Picks one element of AItems uniformly; the vector must not be empty.
template <typename T>
const T& PickOf(TRandom& ARandom, const std::vector<T>& AItems)
{
    return AItems[Pick(ARandom, AItems.size())];
}

// The name with each ASCII and Cyrillic letter in a random case.
std::string RandomCase(std::string_view AName, TRandom& ARandom)
{
    std::string result;
    // Walks the UTF-8 text one whole character at a time; bytes below 0x80 are one-byte
    // characters, and anything else is taken as a two-byte sequence, which is all the name lists
    // hold.
    for (std::size_t i = 0; i < AName.size();) {
        const auto lead = static_cast<unsigned char>(AName[i]);
        if (lead < 0x80) {
            result += static_cast<char>(Chance(ARandom, 0.5) ? std::toupper(lead) : std::tolower(lead));
            ++i;
            continue;
        }
        // Rebuilds the code point from the low five bits of the lead byte and the low six of the
        // next byte; for example, lead 0xD0 and next 0x9A give (0x10 << 6) | 0x1A = 0x41A.
        char32_t code = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(AName[i + 1]) & 0x3Fu);
        i += 2;
        if (Chance(ARandom, 0.5)) {
            // Each range maps to its other-case range at a fixed offset, for example 0x410 + 0x20
            // = 0x430 and back by - 0x20; code points outside the four ranges are kept unchanged.
            if (code >= 0x400 && code <= 0x40F)
                code += 0x50;
            else if (code >= 0x410 && code <= 0x42F)
                code += 0x20;
            else if (code >= 0x430 && code <= 0x44F)
                code -= 0x20;
            else if (code >= 0x450 && code <= 0x45F)
                code -= 0x50;
        }
        // Re-encodes as two bytes, which is valid because every mapped code point stays below
        // 0x800.
        result += static_cast<char>(0xC0 | (code >> 6));
        result += static_cast<char>(0x80 | (code & 0x3F));
    }
    return result;
}

std::string Blanks(TRandom& ARandom)
{
    // The empty string appears three times, so three draws in seven add no blanks at all.
    static const std::vector<std::string> choices{"", "", "", " ", "  ", "\t", " \t "};
    return PickOf(ARandom, choices);
}

// Random text of whole characters, without line breaks.
std::string RandomText(TRandom& ARandom, std::size_t ALength)
{
    // Every entry is a whole UTF-8 character, so any concatenation is valid text and its character
    // count equals ALength.
    static const std::vector<std::string> characters{"a", "b",  "Z", "0", "9", " ", "\t", ";", "=",           "[",
                                                     "]", "\"", "'", "$", "-", "x", "ж",  "Я", "\xE2\x82\xAC"};
    std::string text;
    for (std::size_t i = 0; i < ALength; ++i)
        text += PickOf(ARandom, characters);
    return text;
}

std::string RandomValue(TRandom& ARandom)
{
    // Twenty equally likely kinds. Kind 0 gives 2040 to 2059 characters, straddling the
    // 2047-character limit. Kind 1 gives 3000, always over it. Kinds 2 to 4 give integers far
    // outside the 32-bit range. The other fifteen give up to 11 short characters.
    const auto kind = Pick(ARandom, 20);
    if (kind == 0)
        return RandomText(ARandom, 2040 + Pick(ARandom, 20));
    if (kind == 1)
        return RandomText(ARandom, 3000);
    if (kind < 5)
        return std::to_string(std::uniform_int_distribution<std::int64_t>(-5000000000, 5000000000)(ARandom));
    return RandomText(ARandom, Pick(ARandom, 12));
}

std::size_t CharacterCount(std::string_view AUtf8)
{
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), which is one per
    // character.
    std::size_t count = 0;
    for (const char c : AUtf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

std::string CutTo2047(std::string_view AUtf8)
{
    std::size_t count = 0;
    // Stops at the start byte of the 2048th character and keeps everything before it. A text of
    // 2050 one-byte characters keeps the first 2047, and a multi-byte character is never split.
    for (std::size_t i = 0; i < AUtf8.size(); ++i)
        if ((static_cast<unsigned char>(AUtf8[i]) & 0xC0) != 0x80 && ++count > 2047)
            return std::string(AUtf8.substr(0, i));
    return std::string(AUtf8);
}

bool IsBlank(char AChar)
{
    return AChar == ' ' || AChar == '\t';
}

// Written so that reading gives AValue back: bare when that is safe, otherwise in quotes.
std::string RenderValue(const std::string& AValue, TRandom& ARandom)
{
    // A bare value is unsafe when it starts or ends with a blank, or when it both starts and ends
    // with the same quote mark, since reading could then change it. Quoting is also chosen 40% of
    // the time when bare would do, so both forms are tested.
    const bool bareIsSafe =
        AValue.empty() ||
        (!IsBlank(AValue.front()) && !IsBlank(AValue.back()) &&
         !(AValue.size() >= 2 && AValue.front() == AValue.back() && (AValue.front() == '"' || AValue.front() == '\'')));
    if (bareIsSafe && Chance(ARandom, 0.6))
        return AValue;
    const char quote = Chance(ARandom, 0.5) ? '"' : '\'';
    return quote + AValue + quote;
}

// A line that is neither a section nor a key.
std::string RandomOtherLine(TRandom& ARandom)
{
    // Three kinds of filler line: blanks only, a ';' comment after optional blanks, or text
    // starting with "word". The last kind has every '=' removed, so it can never read as a key,
    // and it cannot start with '['.
    switch (Pick(ARandom, 3)) {
    case 0:
        return Blanks(ARandom);
    case 1:
        return Blanks(ARandom) + ";" + RandomText(ARandom, Pick(ARandom, 15));
    default: {
        std::string text = RandomText(ARandom, 1 + Pick(ARandom, 10));
        std::erase(text, '=');
        return "word" + text;
    }
    }
}

std::string KeyLine(const std::string& AKey, const std::string& AValue, TRandom& ARandom)
{
    // Blanks are put around the name, the '=' and the value, and the key name gets a random case,
    // so the reader must trim these and match names without regard to case.
    return Blanks(ARandom) + RandomCase(AKey, ARandom) + Blanks(ARandom) + "=" + Blanks(ARandom) +
           RenderValue(AValue, ARandom) + Blanks(ARandom);
}

using TExpected = std::map<std::pair<std::size_t, std::size_t>, std::string>;

struct TGeneratedFile {
    std::string Bytes;
    // Holds the generated file and the values a correct reader should report for it.
    TExpected Expected; // (section, key) of the name lists -> value; what is missing reads as missing
};

TGeneratedFile GenerateFile(TRandom& ARandom)
{
    // The first zero to two lines come before any section header, so keys there belong to no
    // section and are never entered in the expected values.
    std::vector<std::string> lines;
    TExpected expected;
    for (auto n = Pick(ARandom, 3); n > 0; --n)
        lines.push_back(Chance(ARandom, 0.5) ? RandomOtherLine(ARandom)
                                             : KeyLine(PickOf(ARandom, KeyNames), RandomValue(ARandom), ARandom));
    // Only the first header of each section name counts: a repeated header is still written, but
    // its keys stay out of the expected values.
    std::vector<bool> seen(SectionNames.size());
    for (auto sections = Pick(ARandom, 6); sections > 0; --sections) {
        const auto section = Pick(ARandom, SectionNames.size());
        // The effect is that a later header with the same name adds nothing to what should be
        // read.
        const bool counts = !seen[section];
        seen[section] = true;
        std::string header = Blanks(ARandom) + "[" + Blanks(ARandom) + RandomCase(SectionNames[section], ARandom) +
                             Blanks(ARandom) + "]";
        if (Chance(ARandom, 0.2))
            header += " ; " + RandomText(ARandom, 5);
        lines.push_back(header);
        for (auto n = Pick(ARandom, 8); n > 0; --n) {
            if (Chance(ARandom, 0.3)) {
                lines.push_back(RandomOtherLine(ARandom));
                continue;
            }
            const auto key = Pick(ARandom, KeyNames.size());
            const auto value = RandomValue(ARandom);
            lines.push_back(KeyLine(KeyNames[key], value, ARandom));
            if (counts)
                expected.try_emplace({section, key}, CutTo2047(value));
        }
    }

    // Without a byte-order mark the text is in the ANSI code page, which these texts are only
    // when it is UTF-8.
    const bool bom = platform::AnsiCodePageName() != "UTF-8" || Chance(ARandom, 0.2);
    // Utf8Bom comes from the test files header; it is put in front whenever the ANSI code page is
    // not UTF-8, and otherwise only sometimes.
    std::string bytes(bom ? Utf8Bom : "");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        bytes += lines[i];
        // Lines are joined by CRLF or LF at random, and the last line gets a break only 70% of the
        // time, so the reader must also handle text that ends without one.
        if (i + 1 < lines.size() || Chance(ARandom, 0.7))
            bytes += Chance(ARandom, 0.5) ? "\r\n" : "\n";
    }
    return {bytes, expected};
}

// Every (section, key) of the name lists, asked for with names in a random case.
std::map<std::pair<std::size_t, std::size_t>, std::optional<std::string>> ReadAll(const TIniText& AText,
                                                                                  TRandom& ARandom)
{
    // Reads all 25 combinations, including ones never written, so a missing value must read as
    // std::nullopt and not as an empty string.
    std::map<std::pair<std::size_t, std::size_t>, std::optional<std::string>> values;
    for (std::size_t s = 0; s < SectionNames.size(); ++s)
        for (std::size_t k = 0; k < KeyNames.size(); ++k)
            values[{s, k}] = AText.Value(RandomCase(SectionNames[s], ARandom), RandomCase(KeyNames[k], ARandom));
    return values;
}

std::string Escaped(std::string_view ABytes)
{
    std::string text;
    for (const char c : ABytes) {
        const auto b = static_cast<unsigned char>(c);
        // A line feed is shown as "\n" followed by a real newline, so the failure dump keeps the
        // file's line layout; other control bytes and 0x7F become \xNN.
        text += b == '\n'               ? std::string("\\n\n")
                : b == '\r'             ? std::string("\\r")
                : b < 0x20 || b == 0x7F ? fmt::format("\\x{:02X}", b)
                                        : std::string(1, c);
    }
    return text;
}

TEST(IniRandom, GeneratedFilesReadAsMeant)
{
    // Each seed gives one reproducible file, and the reads use the same generator, so a reported
    // seed repeats the exact failure.
    for (unsigned seed = 1; seed <= 1500; ++seed) {
        TRandom random(seed);
        const auto file = GenerateFile(random);
        const auto text = TIniText::Parse(file.Bytes);
        for (const auto& [place, value] : ReadAll(text, random)) {
            const auto wanted = file.Expected.find(place);
            const std::optional<std::string> expected =
                wanted == file.Expected.end() ? std::nullopt : std::optional(wanted->second);
            ASSERT_EQ(value, expected) << "seed " << seed << ", [" << SectionNames[place.first] << "] "
                                       << KeyNames[place.second] << " of\n"
                                       << Escaped(file.Bytes);
        }
    }
}

std::string Damaged(std::string ABytes, TRandom& ARandom)
{
    static const std::string specials = "\r\n[];=\"' \t$\xEF\xBB\xBF\xD0\x80\xFF";
    for (auto n = 1 + Pick(ARandom, 8); n > 0; --n) {
        // at lies anywhere from 0 to the size, so an edit can also land at the very end.
        const auto at = ABytes.empty() ? 0 : Pick(ARandom, ABytes.size() + 1);
        // Half the time the byte comes from a list of bytes that matter to the syntax or the
        // encoding; otherwise it is any byte at all.
        const char byte =
            Chance(ARandom, 0.5) ? specials[Pick(ARandom, specials.size())] : static_cast<char>(Pick(ARandom, 256));
        // The four edits are: insert one byte, overwrite one byte, erase up to 19 bytes, or copy
        // up to 39 bytes from the first half back in at the same place.
        switch (Pick(ARandom, 4)) {
        case 0:
            ABytes.insert(at, 1, byte);
            break;
        case 1:
            if (at < ABytes.size())
                ABytes[at] = byte;
            break;
        case 2:
            ABytes.erase(at, Pick(ARandom, 20));
            break;
        default:
            // substr clamps the length at the end of the text, and at / 2 is never past the end,
            // so this cannot go out of range.
            ABytes.insert(at, ABytes.substr(at / 2, Pick(ARandom, 40)));
            break;
        }
    }
    return ABytes;
}

// What StrToIntDef should give, worked out another way: by pattern and 64-bit arithmetic.
std::int32_t ExpectedNumber(const std::string& AText, std::int32_t ADefault)
{
    std::string_view text = AText;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    const bool hex = text.starts_with("0x") || text.starts_with("0X") || text.starts_with("$");
    // A "$" prefix is one character, while "0x" and "0X" are two. The ternary only reads text[0]
    // when hex is set, and hex is never set for empty text.
    text.remove_prefix(hex ? (text[0] == '$' ? 1 : 2) : 0);
    const std::string_view digits = hex ? "0123456789abcdefABCDEF" : "0123456789";
    if (text.empty() || text.find_first_not_of(digits) != std::string_view::npos)
        return ADefault;
    // Leading zeros are dropped before the length check, so "0000000001" counts as one digit, and
    // an all-zero text becomes empty and reads as 0.
    text.remove_prefix(std::min(text.find_first_not_of('0'), text.size()));
    // More than eight hex digits or ten decimal digits always gives the default. The limits also
    // keep stoll well inside the 64-bit range.
    if (text.size() > (hex ? 8u : 10u))
        return ADefault;
    const auto magnitude = text.empty() ? 0 : std::stoll(std::string(text), nullptr, hex ? 16 : 10);
    if (hex)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(negative ? -magnitude : magnitude));
    const auto value = negative ? -magnitude : magnitude;
    // A decimal number is range-checked instead: "2147483648" gives the default, while
    // "-2147483648" gives INT_MIN.
    return value < INT_MIN || value > INT_MAX ? ADefault : static_cast<std::int32_t>(value);
}

// Whatever the text, what is read obeys the rules.
void CheckValues(const std::map<std::pair<std::size_t, std::size_t>, std::optional<std::string>>& AValues)
{
    for (const auto& [place, value] : AValues) {
        if (!value)
            continue;
        // Whatever the damage, no value may exceed 2047 characters or hold a line feed. Any value
        // that looks like a number must convert as ExpectedNumber says.
        EXPECT_LE(CharacterCount(*value), 2047u);
        EXPECT_EQ(value->find('\n'), std::string::npos);
        EXPECT_EQ(StrToIntDef(*value, 12345), ExpectedNumber(*value, 12345)) << *value;
    }
}

TEST(IniRandom, DamagedFilesReadAndChangeByTheRules)
{
    for (unsigned seed = 1; seed <= 1500; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        TRandom random(seed);
        const auto bytes = Damaged(GenerateFile(random).Bytes, random);
        auto text = TIniText::Parse(bytes);
        auto values = ReadAll(text, random);
        CheckValues(values);
        // Writing the parsed text back and parsing that again must give exactly the same values,
        // even for damaged input.
        ASSERT_EQ(ReadAll(TIniText::Parse(text.Bytes()), random), values) << "written back unchanged\n"
                                                                          << Escaped(bytes);

        // One change leaves every other value as it was, in memory and in the written text.
        const auto section = Pick(random, SectionNames.size());
        const auto key = Pick(random, KeyNames.size());
        // Makes one of three changes to a random section and applies the same change to the copy
        // of the values, so any side effect on another section or key shows up as a mismatch.
        switch (Pick(random, 3)) {
        case 0: {
            const auto value = RandomValue(random);
            text.SetValue(RandomCase(SectionNames[section], random), RandomCase(KeyNames[key], random), value);
            values[{section, key}] = CutTo2047(value);
            break;
        }
        case 1:
            // Erasing a section must remove every key of that section, including those that came
            // from repeated headers.
            text.EraseSection(RandomCase(SectionNames[section], random));
            for (std::size_t k = 0; k < KeyNames.size(); ++k)
                values[{section, k}] = std::nullopt;
            break;
        default: {
            const auto value = RandomValue(random);
            // Replacing a section leaves exactly the one given key, with its value cut to 2047
            // characters.
            text.ReplaceSection(RandomCase(SectionNames[section], random), {{KeyNames[key], value}});
            for (std::size_t k = 0; k < KeyNames.size(); ++k)
                values[{section, k}] = std::nullopt;
            values[{section, key}] = CutTo2047(value);
            break;
        }
        }
        ASSERT_EQ(ReadAll(text, random), values) << Escaped(bytes);
        // Checks the change twice, once through the object and once after writing and parsing
        // again, so the emitted bytes must agree with the in-memory state.
        ASSERT_EQ(ReadAll(TIniText::Parse(text.Bytes()), random), values) << Escaped(bytes);
    }
}

TEST(IniRandom, ArbitraryBytesNeverBreakTheReader)
{
    for (unsigned seed = 1; seed <= 500; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        TRandom random(seed);
        std::string bytes;
        // Up to 399 bytes of any value, with no structure at all; only the rules in CheckValues
        // are asserted.
        for (auto n = Pick(random, 400); n > 0; --n)
            bytes += static_cast<char>(Pick(random, 256));
        CheckValues(ReadAll(TIniText::Parse(bytes), random));
    }
}

TEST(IniRandom, NumbersInEveryForm)
{
    TRandom random(7);
    const std::string alphabet = "0123456789abcdefABCDEFxX$+- ";
    for (int i = 0; i < 20000; ++i) {
        // mt19937 yields 32 bits, so the cast covers the full int32 range, negatives included.
        const auto value = static_cast<std::int32_t>(random());
        const auto pattern = static_cast<std::uint32_t>(value);
        // Each value must come back from its decimal form, from lower-case "0x" hex, and from
        // eight-digit "$" hex written as an unsigned pattern.
        ASSERT_EQ(StrToIntDef(std::to_string(value), 0), value);
        ASSERT_EQ(StrToIntDef(fmt::format("0x{:x}", pattern), 0), value);
        ASSERT_EQ(StrToIntDef(fmt::format("${:08X}", pattern), 0), value);

        std::string text;
        for (auto n = Pick(random, 14); n > 0; --n)
            text += alphabet[Pick(random, alphabet.size())];
        // 30% of texts are replaced by well-formed hex of up to 33 bits. A value above 0xFFFFFFFF
        // has nine digits and must give the default.
        if (Chance(random, 0.3))
            text = (Chance(random, 0.5) ? "-" : "") + std::string(Chance(random, 0.5) ? "$" : "0x") +
                   fmt::format("{:x}", std::uniform_int_distribution<std::uint64_t>(0, 0x1FFFFFFFF)(random));
        ASSERT_EQ(StrToIntDef(text, 12345), ExpectedNumber(text, 12345)) << '"' << text << '"';
    }
}

TEST(IniRandom, ChangesToARealFileKeepEverythingElse)
{
    TTempFolder folder;
    TIniFile ini(folder.File("random.ini"));
    TRandom random(11);
    TExpected model;
    // The model holds each section and key as it should read now, and after every step all 25
    // pairs are compared with what is read from the real file.
    for (int step = 0; step < 150; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        const auto section = Pick(random, SectionNames.size());
        const auto key = Pick(random, KeyNames.size());
        const auto sectionName = RandomCase(SectionNames[section], random);
        switch (Pick(random, 5)) {
        case 0:
            ini.EraseSection(sectionName);
            // Case 0 erases the whole section and drops its keys from the model.
            std::erase_if(model, [&](const auto& AEntry) { return AEntry.first.first == section; });
            break;
        case 1: {
            TIniValues values;
            // The old keys of the section are dropped first, since WriteSection replaces the
            // section with only the chosen keys, and possibly none.
            std::erase_if(model, [&](const auto& AEntry) { return AEntry.first.first == section; });
            for (std::size_t k = 0; k < KeyNames.size(); ++k)
                if (Chance(random, 0.5)) {
                    values.emplace_back(KeyNames[k], RandomValue(random));
                    model[{section, k}] = CutTo2047(values.back().second);
                }
            ini.WriteSection(sectionName, values);
            break;
        }
        case 2: {
            const auto value = static_cast<std::int32_t>(random());
            ini.WriteInteger(sectionName, RandomCase(KeyNames[key], random), value);
            // An integer is expected to read back as plain decimal text.
            model[{section, key}] = std::to_string(value);
            break;
        }
        // Cases 3 and 4 both write a string, so string writes are two draws in five.
        default: {
            const auto value = RandomValue(random);
            ini.WriteString(sectionName, RandomCase(KeyNames[key], random), value);
            model[{section, key}] = CutTo2047(value);
            break;
        }
        }
        for (std::size_t s = 0; s < SectionNames.size(); ++s)
            for (std::size_t k = 0; k < KeyNames.size(); ++k) {
                const auto wanted = model.find({s, k});
                // Section names are asked for in a random case and key names as listed, with
                // "<missing>" showing any pair the model lacks.
                ASSERT_EQ(ini.ReadString(RandomCase(SectionNames[s], random), KeyNames[k], "<missing>"),
                          wanted == model.end() ? "<missing>" : wanted->second)
                    << "[" << SectionNames[s] << "] " << KeyNames[k];
            }
    }
    // After all 150 steps the folder may hold only the ini file itself, with no temporary or
    // leftover files from the writes.
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"random.ini"});
}

} // namespace
