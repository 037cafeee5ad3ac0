/*
 * Table-driven tests of the static formatting helpers of TLogFile: quoting text, formatting each
 * kind of TLogValue, joining values into a parameter list, and the time stamp and thread id that
 * head each line. Each parameter case carries a Name, and its PrintTo overload prints only that
 * name when gtest prints the parameter. The header tests match text against regular expressions
 * and scanf patterns, so they check the layout rather than a fixed time.
 */
#include "log/LogFile.h"
#include "platform/ThreadId.h"

#include "TestTables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fmt/format.h>
#include <limits>
#include <ostream>
#include <regex>

namespace {

// A QuoteText input together with its expected output.
struct TQuoteCase {
    std::string Name;
    std::string Text;
    std::string Quoted;
};

// gtest finds this overload by argument-dependent lookup, so failure messages show the case name
// rather than raw bytes.
void PrintTo(const TQuoteCase& ACase, std::ostream* AOut)
{
    *AOut << ACase.Name;
}

class QuoteTextTable : public ::testing::TestWithParam<TQuoteCase> {};

TEST_P(QuoteTextTable, QuotesRunsAndWritesControlCodesOutside)
{
    EXPECT_EQ(TLogFile::QuoteText(GetParam().Text), GetParam().Quoted);
}

// Runs of bytes from 0x20 up, including space, 0x7F and the bytes of UTF-8 Cyrillic, go inside
// single quotes; bytes below 0x20 go outside as #$ and two uppercase hex digits. Apostrophes are
// not doubled and empty text gives ''. For example, "ab\r\nc" gives 'ab'#$0D#$0A'c'.
INSTANTIATE_TEST_SUITE_P(Texts, QuoteTextTable,
                         ::testing::Values(TQuoteCase{"Empty", "", "''"}, TQuoteCase{"Plain", "abc", "'abc'"},
                                           TQuoteCase{"ControlCodesBetweenRuns", "ab\r\nc", "'ab'#$0D#$0A'c'"},
                                           TQuoteCase{"OnlyControlCodes", "\r\n", "#$0D#$0A"},
                                           TQuoteCase{"ControlCodesAtBothEnds", "\x01x\x1F", "#$01'x'#$1F"},
                                           TQuoteCase{"ApostropheNotDoubled", "it's", "'it's'"},
                                           TQuoteCase{"Blank", " ", "' '"}, TQuoteCase{"Delete", "\x7F", "'\x7F'"},
                                           TQuoteCase{"Cyrillic", "Привет\t", "'Привет'#$09"},
                                           TQuoteCase{"NulCharacter", std::string("a\0b", 3), "'a'#$00'b'"}),
                         TCaseName());

// Value is built implicitly from each literal in the table below.
struct TValueCase {
    std::string Name;
    TLogValue Value;
    std::string Text;
};

void PrintTo(const TValueCase& ACase, std::ostream* AOut)
{
    *AOut << ACase.Name;
}

class FormatValueTable : public ::testing::TestWithParam<TValueCase> {};

TEST_P(FormatValueTable, FormatsEachKind)
{
    EXPECT_EQ(TLogFile::FormatValue(GetParam().Value), GetParam().Text);
}

// Gives a real address, whose expected text is that address printed as an unsigned decimal
// integer.
const int Anchor = 0;

// Booleans are capitalized, doubles take their shortest form (0.1 stays "0.1", -2.0 becomes "-2"),
// strings and chars are quoted as QuoteText does, a null pointer gives "0", and a default value
// gives NULL.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FormatValueTable,
    ::testing::Values(TValueCase{"Null", TLogNull{}, "NULL"}, TValueCase{"DefaultIsNull", TLogValue(), "NULL"},
                      TValueCase{"True", true, "True"}, TValueCase{"False", false, "False"}, TValueCase{"Zero", 0, "0"},
                      TValueCase{"Negative", -42, "-42"},
                      TValueCase{"Int64Min", std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
                      TValueCase{"UInt64Max", std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
                      TValueCase{"Unsigned", 7u, "7"}, TValueCase{"Short", static_cast<short>(-5), "-5"},
                      TValueCase{"Double", 1.5, "1.5"}, TValueCase{"DoubleShortest", 0.1, "0.1"},
                      TValueCase{"WholeDouble", -2.0, "-2"}, TValueCase{"Float", 1.5f, "1.5"},
                      TValueCase{"Literal", "text", "'text'"}, TValueCase{"String", std::string("a\rb"), "'a'#$0D'b'"},
                      TValueCase{"StringView", std::string_view("sv"), "'sv'"}, TValueCase{"Char", 'c', "'c'"},
                      TValueCase{"EmptyString", "", "''"}, TValueCase{"NullPointer", nullptr, "0"},
                      TValueCase{"Address", reinterpret_cast<const void*>(4660), "4660"},
                      TValueCase{"Pointer", &Anchor, fmt::format("{}", reinterpret_cast<std::uintptr_t>(&Anchor))}),
    TCaseName());

TEST(FormatParams, EmptyListGivesEmptyParentheses)
{
    EXPECT_EQ(TLogFile::FormatParams({}), "()");
}

TEST(FormatParams, JoinsFormattedValuesWithCommas)
{
    // Each element is formatted as FormatValue formats it, joined with ", " inside parentheses.
    EXPECT_EQ(TLogFile::FormatParams({1, "a\n", TLogNull{}, true, 0.25}), "(1, 'a'#$0A, NULL, True, 0.25)");
}

TEST(LineHeader, HasTimeStampAndZeroPaddedThreadId)
{
    const std::string Header = TLogFile::GetLineHeader();
    std::smatch Match;
    // The header is "[stamp] [thread id] ", trailing space included, with the id eight digits or
    // more.
    ASSERT_TRUE(std::regex_match(Header, Match, std::regex(R"(\[([^\]]+)\] \[(\d{8,})\] )"))) << Header;
    EXPECT_TRUE(std::regex_match(Match[1].str(), std::regex(R"(\d{2}\.\d{2}\.\d{4} \d{2}:\d{2}:\d{2}\.\d{3})")))
        << Header;
    // {:08d} pads shorter ids with zeros to eight digits and leaves longer ones whole.
    EXPECT_EQ(Match[2].str(), fmt::format("{:08d}", platform::CurrentThreadId()));
}

TEST(LineHeader, TimeStampFieldsAreDayMonthYearAndTimeOfDay)
{
    const std::string Stamp = TLogFile::GetTimeStamp();
    int Day = 0, Month = 0, Year = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
    ASSERT_EQ(std::sscanf(Stamp.c_str(), "%2d.%2d.%4d %2d:%2d:%2d.%3d", &Day, &Month, &Year, &Hour, &Minute, &Second,
                          &Millisecond),
              7)
        << Stamp;
    // 23 is 10 for the date, one space and 12 for the time; since %2d also accepts one digit, the
    // size check is what forces the zero padding.
    EXPECT_EQ(Stamp.size(), 23u);
    EXPECT_TRUE(Day >= 1 && Day <= 31) << Stamp;
    EXPECT_TRUE(Month >= 1 && Month <= 12) << Stamp;
    EXPECT_GE(Year, 2024) << Stamp;
    // Second may be 60 to allow a leap second.
    EXPECT_TRUE(Hour < 24 && Minute < 60 && Second <= 60 && Millisecond < 1000) << Stamp;
}

} // namespace
