// The driver's values in automation VARIANTs and the member table both ends of a call look names
// up in (Windows).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "KassorValueText.h"
#include "driver/KassorMemberTable.h"
#include "driver/KassorVariant_win32.h"

using namespace std::chrono;

namespace {

// Round-trips dates through the OLE DATE day count, where day 0 is 30 December 1899 and earlier
// dates are negative.
TEST(KassorVariant, DatesCountDaysFromTheEndOf1899)
{
    const struct {
        TKassorDate Date;
        DATE Ole;
    } cases[] = {
        {1899y / December / 30, 0},   {1899y / December / 31, 1},     {1899y / December / 29, -1},
        {2000y / January / 1, 36526}, {2024y / February / 29, 45351}, {9999y / December / 31, 2958465},
    };
    for (const auto& c : cases) {
        // ole starts at a value no case expects, so a conversion that leaves it unchanged cannot
        // pass.
        DATE ole = -12345;
        EXPECT_EQ(KassorDateToOle(c.Date, ole), S_OK);
        EXPECT_EQ(ole, c.Ole) << c.Ole;
        TKassorDate date;
        EXPECT_EQ(KassorDateFromOle(c.Ole, date), S_OK);
        EXPECT_EQ(date, c.Date) << c.Ole;
    }
}

TEST(KassorVariant, DatesOutsideTheCalendarAreRefused)
{
    DATE ole = 0;
    // 30 February is no real date and is refused with E_INVALIDARG.
    EXPECT_EQ(KassorDateToOle(2023y / February / 30, ole), E_INVALIDARG);
    TKassorDate date;
    // Counts past 2958465, which is 31 December 9999, far negative counts and NaN all give
    // DISP_E_OVERFLOW.
    for (const DATE bad : {1e9, -1e9, 2958466.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(KassorDateFromOle(bad, date), DISP_E_OVERFLOW) << bad;
    // Before day zero the whole days count back and the fraction forward: -1.5 is noon of 29 December.
    EXPECT_EQ(KassorDateFromOle(-1.5, date), S_OK);
    EXPECT_EQ(date, 1899y / December / 29);
    EXPECT_EQ(KassorTimeFromOle(-1.5).to_duration(), 12h);
}

// A time is the fraction of a day, rounded to the nearest second. Noon plus 0.4 s stays 12:00:00,
// noon plus 0.6 s becomes 12:00:01, and the last tenth of a second of a day wraps to midnight.
TEST(KassorVariant, TimesAreTheFractionOfADayToTheSecond)
{
    const struct {
        seconds Time;
        DATE Ole;
    } cases[] = {{0s, 0.0}, {12h, 0.5}, {23h + 59min + 59s, 86399.0 / 86400.0}, {6h, 0.25}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(KassorTimeToOle(TKassorTime{c.Time}), c.Ole);
        EXPECT_EQ(KassorTimeFromOle(c.Ole).to_duration(), c.Time);
        EXPECT_EQ(KassorTimeFromOle(45351.0 + c.Ole).to_duration(), c.Time) << "the date part is ignored";
    }
    EXPECT_EQ(KassorTimeFromOle(0.5 + 0.4 / 86400).to_duration(), 12h);
    EXPECT_EQ(KassorTimeFromOle(0.5 + 0.6 / 86400).to_duration(), 12h + 1s);
    EXPECT_EQ(KassorTimeFromOle(1.0 - 0.1 / 86400).to_duration(), 0s) << "the last half second rounds to midnight";
}

// Each value goes to a VARIANT of the expected type and back, with its own type index as the
// target, and is compared by its text form.
TEST(KassorVariant, EveryValueTypeCrossesAndComesBack)
{
    const TKassorValue values[] = {
        std::int32_t{-7},
        std::numeric_limits<std::int32_t>::max(),
        true,
        false,
        std::string{},
        std::string{"Касса №1: ёЁ, €, 😀"}, // Cyrillic, a BMP symbol and a surrogate pair
        TKassorDate{2024y / February / 29},
        TKassorTime{23h + 59min + 58s},
    };
    const VARTYPE types[] = {VT_I4, VT_I4, VT_BOOL, VT_BOOL, VT_BSTR, VT_BSTR, VT_DATE, VT_DATE};
    for (std::size_t i = 0; i < std::size(values); ++i) {
        TOleVariant variant;
        ASSERT_EQ(KassorValueToVariant(values[i], variant.Get()), S_OK);
        EXPECT_EQ(variant.Get().vt, types[i]);
        TKassorValue back;
        ASSERT_EQ(KassorValueFromVariant(variant.Get(), values[i].index(), back), S_OK);
        EXPECT_EQ(KassorValueText(back), KassorValueText(values[i]));
    }
    // UTF-8 text must come out as UTF-16, with 😀 stored as a surrogate pair.
    TOleVariant text;
    ASSERT_EQ(KassorValueToVariant(std::string{"Ёж😀"}, text.Get()), S_OK);
    EXPECT_EQ(std::wstring(text.Get().bstrVal, SysStringLen(text.Get().bstrVal)), L"\u0401\u0436\U0001F600");
}

// A short integer is widened to int, or taken as true for a flag. A by-reference VARIANT is read
// through its pointer, and text that is not a number fails.
TEST(KassorVariant, OtherTypesAreCoercedAsAutomationDoes)
{
    const auto integer = TKassorValue(std::int32_t{}).index();
    const auto flag = TKassorValue(false).index();

    TOleVariant shortNumber;
    shortNumber.Get().vt = VT_I2;
    shortNumber.Get().iVal = 42;
    TKassorValue value;
    EXPECT_EQ(KassorValueFromVariant(shortNumber.Get(), integer, value), S_OK);
    EXPECT_EQ(KassorValueText(value), "int 42");
    EXPECT_EQ(KassorValueFromVariant(shortNumber.Get(), flag, value), S_OK);
    EXPECT_EQ(KassorValueText(value), "bool true");

    LONG referenced = 7;
    TOleVariant byReference;
    byReference.Get().vt = VT_I4 | VT_BYREF;
    byReference.Get().plVal = &referenced;
    EXPECT_EQ(KassorValueFromVariant(byReference.Get(), integer, value), S_OK);
    EXPECT_EQ(KassorValueText(value), "int 7");

    TOleVariant words;
    ASSERT_EQ(KassorValueToVariant(std::string{"много"}, words.Get()), S_OK);
    EXPECT_TRUE(FAILED(KassorValueFromVariant(words.Get(), integer, value)));
}

// Lookup ignores case but needs the whole name; an empty, shortened, lengthened or spaced name
// gives nullptr.
TEST(KassorMemberTable, NamesAreFoundWhateverTheirCase)
{
    const auto* status = FindKassorMember("getecrstatus");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->Name, "GetECRStatus");
    EXPECT_EQ(status->Kind, TKassorMemberKind::mkMethod);

    const auto* softDate = FindKassorMember("ECRSOFTDATE");
    ASSERT_NE(softDate, nullptr);
    EXPECT_EQ(softDate->Kind, TKassorMemberKind::mkReadOnlyProperty);
    EXPECT_EQ(softDate->ValueIndex, TKassorValue(TKassorDate{}).index());

    const auto* text = FindKassorMember("ValueOfFieldString");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Kind, TKassorMemberKind::mkProperty);
    EXPECT_EQ(text->ValueIndex, TKassorValue(std::string{}).index());

    for (const char* unknown : {"", "GetECRStatu", "GetECRStatusX", "Get ECRStatus"})
        EXPECT_EQ(FindKassorMember(unknown), nullptr) << unknown;
}

} // namespace
