/*
 * Checks the conversions between UTF-8 and named charsets, the charset-name helpers and the
 * process-wide ANSI conversions. Most checks are parameterized tables: each TConvertCase pairs a
 * UTF-8 text with the bytes it should become in one charset, and one table converts each way with
 * the same case type. Further tests cover a full round trip, outputs longer than their input,
 * concurrent conversions, and that the process conversions leave the global locale as they found
 * it.
 */
#include "platform/AnsiCodePage.h"
#include "platform/AnsiCodePage_linux.h"

#include "TestTables.h"

#include <gtest/gtest.h>

#include <clocale>
#include <ostream>
#include <string>
#include <thread>

namespace {

using namespace platform::charset;

const std::string Privet = "Привет";
// The bytes that Privet is expected to become in CP1251, shared by the tables and the thread test.
const std::string PrivetCp1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";
// The UTF-8 form of U+FFFD, which CharsetToUtf8 writes for bytes it cannot decode.
const std::string Replacement = "\xEF\xBF\xBD";

struct TConvertCase {
    std::string Name;
    std::string Charset;
    std::string Utf8;
    std::string Bytes;
};

// gtest calls this to print a failing case by its Name instead of its raw bytes.
void PrintTo(const TConvertCase& ACase, std::ostream* AOut)
{
    *AOut << ACase.Name;
}

class Utf8ToCharsetTable : public ::testing::TestWithParam<TConvertCase> {};

// Every character the charset lacks, and every malformed UTF-8 sequence, becomes one '?'.
TEST_P(Utf8ToCharsetTable, Converts)
{
    EXPECT_EQ(Utf8ToCharset(GetParam().Utf8, GetParam().Charset), GetParam().Bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8ToCharsetTable,
                         ::testing::Values(TConvertCase{"Empty", "CP1251", "", ""},
                                           TConvertCase{"Ascii", "CP1251", "plain", "plain"},
                                           TConvertCase{"Cyrillic", "CP1251", Privet, PrivetCp1251},
                                           TConvertCase{"YoAndEuro", "CP1251", "Ёё€", "\xA8\xB8\x88"},
                                           TConvertCase{"Emoji", "CP1251", "a😀b", "a?b"},
                                           TConvertCase{"OneMarkPerCharacter", "CP1251", "日本語!",
                                                        "??"
                                                        "?!"},
                                           TConvertCase{"MixedMissing", "CP1251", "Жé中x", "\xC6??x"},
                                           TConvertCase{"InvalidByte", "CP1251", "x\xFFy", "x?y"},
                                           TConvertCase{"TruncatedAtEnd", "CP1251", "ends\xD0", "ends?"},
                                           TConvertCase{"TruncatedThreeByte", "CP1251", "\xE2\x82", "?"},
                                           TConvertCase{"TruncatedBeforeAscii", "CP1251", "\xE2\x82x", "?x"},
                                           TConvertCase{"Overlong", "CP1251", "\xC0\xAF", "??"},
                                           TConvertCase{"Koi8r", "KOI8-R", Privet, "\xF0\xD2\xC9\xD7\xC5\xD4"},
                                           TConvertCase{"Utf8Unchanged", "UTF-8", Privet, Privet},
                                           TConvertCase{"Utf8InvalidBytes", "UTF-8",
                                                        "a\xFF\xFE"
                                                        "b",
                                                        "a??b"},
                                           TConvertCase{"Utf8Truncated", "UTF-8", "\xE2\x82x", "?x"},
                                           TConvertCase{"Utf8Surrogate", "UTF-8", "\xED\xA0\x80", "???"},
                                           TConvertCase{"AsciiLocaleIsUtf8", "ANSI_X3.4-1968", Privet, Privet},
                                           TConvertCase{"UnknownCharsetKeepsUtf8", "NO-SUCH-CHARSET", Privet, Privet}),
                         TCaseName());

class CharsetToUtf8Table : public ::testing::TestWithParam<TConvertCase> {};

// Every byte sequence that does not decode becomes U+FFFD.
TEST_P(CharsetToUtf8Table, Converts)
{
    EXPECT_EQ(CharsetToUtf8(GetParam().Bytes, GetParam().Charset), GetParam().Utf8);
}

// A byte CP1251 leaves undefined and an invalid UTF-8 byte each become one U+FFFD, and so does an
// incomplete sequence at the end of EUC-JP input; an unknown charset returns the text as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, CharsetToUtf8Table,
    ::testing::Values(TConvertCase{"Empty", "CP1251", "", ""}, TConvertCase{"Cyrillic", "CP1251", Privet, PrivetCp1251},
                      TConvertCase{"UndefinedByte", "CP1251", "a" + Replacement + "b",
                                   "a\x98"
                                   "b"},
                      TConvertCase{"Utf8Unchanged", "UTF-8", Privet, Privet},
                      TConvertCase{"Utf8InvalidByte", "UTF-8", "a" + Replacement + "b",
                                   "a\xFF"
                                   "b"},
                      TConvertCase{"TruncatedMultibyte", "EUC-JP", "日" + Replacement, "\xC6\xFC\xA4"},
                      TConvertCase{"UnknownCharsetKeepsText", "NO-SUCH-CHARSET", Privet, Privet}),
    TCaseName());

TEST(CharsetConversion, EveryCp1251CharacterSurvivesTheRoundTrip)
{
    std::string All;
    // The loop starts at 1, so the zero byte is not part of the round trip.
    for (int Byte = 1; Byte < 256; ++Byte) {
        if (Byte != 0x98) // the one byte Windows-1251 leaves undefined
            All += static_cast<char>(Byte);
    }
    const std::string Utf8 = CharsetToUtf8(All, "CP1251");
    EXPECT_EQ(Utf8ToCharset(Utf8, "CP1251"), All);
}

// 50000 copies of Privet make 300000 CP1251 bytes, plus one '?' for the character CP1251 lacks.
// Converting back without that '?' must give the long text whole.
TEST(CharsetConversion, LongTextIsNeitherCutNorShortened)
{
    std::string Long;
    for (int I = 0; I < 50000; ++I)
        Long += Privet;
    const std::string Bytes = Utf8ToCharset(Long + "日", "CP1251");
    ASSERT_EQ(Bytes.size(), 50000 * PrivetCp1251.size() + 1);
    EXPECT_EQ(Bytes.back(), '?');
    EXPECT_EQ(CharsetToUtf8(Bytes.substr(0, Bytes.size() - 1), "CP1251"), Long);
}

// 10000 characters take 20000 bytes in and should take 40000 out, so the output must not be
// limited to the input's size.
TEST(CharsetConversion, OutputLongerThanTheInputIsNotCut)
{
    std::string Text;
    for (int I = 0; I < 10000; ++I)
        Text += "À"; // two bytes in UTF-8, four in GB18030
    const std::string Bytes = Utf8ToCharset(Text, "GB18030");
    EXPECT_EQ(Bytes.size(), 40000u);
    EXPECT_EQ(CharsetToUtf8(Bytes, "GB18030"), Text);
}

TEST(CharsetConversion, ThreadsConvertingToDifferentCharsetsDoNotDisturbEachOther)
{
    // Each thread writes only its own bool, and the main thread reads it only after join; std::ref
    // is needed because std::thread copies its arguments.
    auto Convert = [](const std::string& ACharset, const std::string& AExpected, bool& AAllEqual) {
        AAllEqual = true;
        for (int I = 0; I < 2000; ++I)
            AAllEqual = AAllEqual && Utf8ToCharset(Privet, ACharset) == AExpected;
    };
    bool Cp1251Equal = false;
    bool Koi8Equal = false;
    std::thread First(Convert, "CP1251", PrivetCp1251, std::ref(Cp1251Equal));
    std::thread Second(Convert, "KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4", std::ref(Koi8Equal));
    First.join();
    Second.join();
    EXPECT_TRUE(Cp1251Equal);
    EXPECT_TRUE(Koi8Equal);
}

TEST(CharsetNames, PlainAsciiCountsAsUtf8)
{
    // Plain ASCII names count as UTF-8, since ASCII text is valid UTF-8; an empty name does not.
    for (const char* Name : {"UTF-8", "utf8", "UTF8", "ANSI_X3.4-1968", "ASCII", "US-ASCII"})
        EXPECT_TRUE(CountsAsUtf8(Name)) << Name;
    for (const char* Name : {"CP1251", "KOI8-R", "ISO-8859-5", "GB18030", ""})
        EXPECT_FALSE(CountsAsUtf8(Name)) << Name;
}

TEST(CharsetNames, LocaleCodesetComesFromTheNamedLocale)
{
    EXPECT_EQ(LocaleCodeset("C"), "ANSI_X3.4-1968");
    EXPECT_EQ(LocaleCodeset("POSIX"), "ANSI_X3.4-1968");
    EXPECT_EQ(LocaleCodeset("C.UTF-8"), "UTF-8");
    // A locale that cannot be found gives an empty codeset.
    EXPECT_EQ(LocaleCodeset("xx_XX.no-such-locale"), "");
}

TEST(AnsiCodePage, ProcessConversionsUseTheProcessCharsetAndLeaveTheGlobalLocaleAlone)
{
    // The global locale is saved first so the test can show, at its end, that the conversions did
    // not change it.
    const std::string Before = std::setlocale(LC_ALL, nullptr);
    const std::string Name = platform::AnsiCodePageName();
    EXPECT_FALSE(Name.empty());
    // The text includes a character the process charset may lack, so both sides must mark it the
    // same way.
    EXPECT_EQ(platform::Utf8ToAnsi(Privet + "日"), Utf8ToCharset(Privet + "日", Name));
    EXPECT_EQ(platform::AnsiToUtf8(Utf8ToCharset(Privet, Name)), Privet);
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), Before);
}

} // namespace
