/*
 * Tests of the profile-file layer the settings code builds on. StrToIntDef turns text into a
 * 32-bit integer or a default. TIniFile reads strings, integers and booleans with defaults, and
 * matches section and key names without regard to case, Cyrillic included. Each write rewrites the
 * whole file with CR LF line ends and keeps every other line byte for byte. A name or value that
 * would not read back is refused with EFerrolinkError, and the file stays as it was.
 */
#include <gtest/gtest.h>

#include <climits>

#include "FerrolinkError.h"
#include "IniFile.h"
#include "platform/AnsiCodePage.h"
#include "settings_test_files.h"

namespace {

TEST(StrToIntDef, NumbersAndEverythingElse)
{
    // Decimal and hexadecimal with a 0x, 0X or $ prefix are accepted, with an optional sign before
    // the prefix. Hexadecimal is taken as a 32-bit pattern, so $FFFFFFFF gives -1 and 0x80000000
    // gives INT_MIN. Decimal beyond the int32 range, and any blank, suffix or second sign, give
    // the default 99.
    const struct {
        const char* Text;
        std::int32_t Expected;
    } cases[] = {
        {"0", 0},
        {"123", 123},
        {"-5", -5},
        {"+7", 7},
        {"-0", 0},
        {"007", 7},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"0x1F", 31},
        {"0X1f", 31},
        {"$1f", 31},
        {"$0000000438", 1080}, // leading zeros are no extra digits
        {"-$10", -16},
        {"+0x10", 16},
        {"$FFFFFFFF", -1},
        {"0x80000000", INT_MIN},
        {"$7FFFFFFF", INT_MAX},
        {"-0x80000000", INT_MIN},

        {"", 99},
        {" ", 99},
        {" 1", 99},
        {"1 ", 99},
        {"12abc", 99},
        {"true", 99},
        {"yes", 99},
        {"1.0", 99},
        {"1e3", 99},
        {"1,000", 99},
        {"2147483648", 99},
        {"-2147483649", 99},
        {"99999999999999999999999", 99},
        {"$100000000", 99},
        {"0x123456789", 99},
        {"0x", 99},
        {"$", 99},
        {"-", 99},
        {"+", 99},
        {"--5", 99},
        {"+-5", 99},
        {"0x-5", 99},
        {"$$1", 99},
        {"0x0x1", 99},
        {"#10", 99},
        {"10h", 99},
        {"0b101", 99},
        {"1f", 99},           // hexadecimal digits need a prefix
        {"\xEF\xBC\x91", 99}, // a full-width digit
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToIntDef(c.Text, 99), c.Expected) << '"' << c.Text << '"';
}

TEST(IniFile, IntegersAndBooleansFallBackToTheirDefault)
{
    TTempFolder folder;
    const auto file = folder.File("test.ini");
    WriteBytes(file, "[s]\nnumber=$20\nword=yes\nzero=0\nempty=\n");
    const TIniFile ini(file);

    // $20 reads as 32. A value that is no integer, a missing key and a missing section all give
    // the default 7.
    EXPECT_EQ(ini.ReadInteger("s", "number", 7), 32);
    EXPECT_EQ(ini.ReadInteger("s", "word", 7), 7);
    EXPECT_EQ(ini.ReadInteger("s", "missing", 7), 7);
    EXPECT_EQ(ini.ReadInteger("missing", "number", 7), 7);
    // ReadBool follows the integer reading: any non-zero integer is true and 0 is false. Text that
    // is no integer, even "yes" or an empty value, gives the default.
    EXPECT_TRUE(ini.ReadBool("s", "number", false));
    EXPECT_TRUE(ini.ReadBool("s", "word", true));
    EXPECT_FALSE(ini.ReadBool("s", "word", false));
    EXPECT_FALSE(ini.ReadBool("s", "zero", true));
    EXPECT_TRUE(ini.ReadBool("s", "empty", true));
    // ReadString, unlike the number readers, returns an empty value as it stands.
    EXPECT_EQ(ini.ReadString("s", "empty", "default"), "") << "an empty value is a value";
    EXPECT_EQ(ini.ReadString("s", "missing", "default"), "default");
}

TEST(IniFile, CyrillicNamesMatchWithoutRegardToCase)
{
    TTempFolder folder;
    const auto file = folder.File("test.ini");
    // The file starts with a UTF-8 byte-order mark and uses CR LF. The lookups below spell the
    // same Cyrillic names in other letter cases.
    WriteBytes(file, std::string(Utf8Bom) + "[Настройки Ёж]\r\nПорт=1\r\nЯщик=2\r\nЖурнал=x\r\n");
    const TIniFile ini(file);

    EXPECT_EQ(ini.ReadInteger("НАСТРОЙКИ ЁЖ", "порт", 0), 1);
    EXPECT_EQ(ini.ReadInteger("настройки ёж", "ЯЩИК", 0), 2);
    EXPECT_EQ(ini.ReadString("нАсТрОйКи Ёж", "жУРНАЛ", ""), "x");
    EXPECT_EQ(ini.ReadInteger("настройки еж", "порт", 0), 0) << "Ё and Е are different letters";
}

TEST(IniFile, WritingChangesOnlyWhatItWrites)
{
    // Each After shows how a write changes the file. Every line gets CR LF and otherwise stays as
    // it was. The first key of a matching name in the first matching section changes. A new key
    // goes after the section's last non-blank line, comments included. A new section is appended
    // after one blank line. A value with outer blanks or quotes is wrapped in double quotes.
    const struct {
        const char* Name;
        std::string Before;
        std::string Section;
        std::string Key;
        std::string Value;
        std::string After;
    } cases[] = {
        {"new file", "", "s", "k", "v", "[s]\r\nk=v\r\n"},
        {"first key of a name changes", "[s]\nk=1\nK=2\n", "S", "k", "3", "[s]\r\nk=3\r\nK=2\r\n"},
        {"key in the first section of a name", "[s]\na=1\n[S]\nk=1\n", "s", "k", "2",
         "[s]\r\na=1\r\nk=2\r\n[S]\r\nk=1\r\n"},
        {"new key before the blank lines", "[s]\na=1\n; note\n\n\n[t]\n", "s", "b", "2",
         "[s]\r\na=1\r\n; note\r\nb=2\r\n\r\n\r\n[t]\r\n"},
        {"new key in an empty section", "[s]\n[t]\n", "s", "b", "2", "[s]\r\nb=2\r\n[t]\r\n"},
        {"new section at the end", "[t]\r\nx=1", "s", "k", "v", "[t]\r\nx=1\r\n\r\n[s]\r\nk=v\r\n"},
        {"odd lines stay byte for byte", "junk line\n\t[s] trailing\nk =  1  \n\x01\xFF\xFE\n", "s", "n", "2",
         "junk line\r\n\t[s] trailing\r\nk =  1  \r\n\x01\xFF\xFE\r\nn=2\r\n"},
        {"blanks around a value are kept by quotes", "", "s", "k", " v ", "[s]\r\nk=\" v \"\r\n"},
        {"a quoted value is quoted again", "", "s", "k", "'v'", "[s]\r\nk=\"'v'\"\r\n"},
        {"a byte-order mark stays", std::string(Utf8Bom) + "[s]\n", "s", "k", "ж",
         std::string(Utf8Bom) + "[s]\r\nk=ж\r\n"},
    };

    TTempFolder folder;
    const auto file = folder.File("test.ini");
    for (const auto& c : cases) {
        // The file is removed each round, and an empty Before writes nothing, so the first case
        // starts with no file at all.
        std::filesystem::remove(file);
        if (!c.Before.empty())
            WriteBytes(file, c.Before);
        TIniFile ini(file);
        ini.WriteString(c.Section, c.Key, c.Value);
        EXPECT_EQ(ReadBytes(file), c.After) << c.Name;
        // Reading back gives the value without the quotes the write added.
        EXPECT_EQ(ini.ReadString(c.Section, c.Key, "missing"), c.Value) << c.Name;
    }
}

TEST(IniFile, ValuesReadBackAsWritten)
{
    // These values hold quotes, comment and section marks, '=' and multibyte text, up to 2047
    // bytes, the longest a read returns whole.
    const std::string values[] = {
        "",
        "plain",
        " leading",
        "trailing\t",
        "\"double\"",
        "'single'",
        "\"mixed'",
        "\"",
        "a;b",
        "[x]",
        "=",
        "k=v",
        "ключ = значение",
        "\xE2\x82\xAC",
        std::string(2047, 'z'),
    };
    TTempFolder folder;
    TIniFile ini(folder.File("test.ini"));
    for (const auto& value : values) {
        ini.WriteString("s", "k", value);
        EXPECT_EQ(ini.ReadString("s", "k", "missing"), value);
    }
    // All 3000 bytes are written, but a read gives only the first 2047.
    ini.WriteString("s", "k", std::string(3000, 'z'));
    EXPECT_EQ(ini.ReadString("s", "k", "missing"), std::string(2047, 'z')) << "written whole, read cut";
    // Integers are written as decimal text and booleans as 1 or 0.
    ini.WriteInteger("s", "n", -42);
    ini.WriteBool("s", "on", true);
    ini.WriteBool("s", "off", false);
    EXPECT_EQ(ini.ReadString("s", "n", ""), "-42");
    EXPECT_EQ(ini.ReadString("s", "on", ""), "1");
    EXPECT_EQ(ini.ReadString("s", "off", ""), "0");
}

TEST(IniFile, EraseSectionRemovesEveryCopy)
{
    TTempFolder folder;
    const auto file = folder.File("test.ini");
    // The two copies of s differ only in case, and erasing removes both with their keys. The
    // comment line before [b] goes too, because it lies inside the first copy. The blank line that
    // ends [a] stays.
    WriteBytes(file, "[a]\nx=1\n\n[s]\nk=1\n; about b\n[b]\ny=2\n[S]\nk=2\n");
    TIniFile ini(file);
    ini.EraseSection("s");
    EXPECT_EQ(ReadBytes(file), "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n");
    EXPECT_EQ(ini.ReadString("s", "k", "gone"), "gone");

    // Erasing a missing section leaves the bytes as they were.
    ini.EraseSection("missing");
    EXPECT_EQ(ReadBytes(file), "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n");
}

TEST(IniFile, WriteSectionPutsTheSectionWhereItWas)
{
    TTempFolder folder;
    const auto file = folder.File("test.ini");
    // WriteSection puts the new keys in place of the first copy's, drops the later copy and ends
    // the section with a blank line. An unknown section is appended at the end after a blank line.
    WriteBytes(file, "[a]\nx=1\n[s]\nold=1\n[b]\ny=2\n[s]\nold=2\n");
    TIniFile ini(file);
    ini.WriteSection("s", {{"k1", "1"}, {"k2", "2"}});
    EXPECT_EQ(ReadBytes(file), "[a]\r\nx=1\r\n[s]\r\nk1=1\r\nk2=2\r\n\r\n[b]\r\ny=2\r\n");
    ini.WriteSection("new", {{"k", "v"}});
    EXPECT_EQ(ReadBytes(file), "[a]\r\nx=1\r\n[s]\r\nk1=1\r\nk2=2\r\n\r\n[b]\r\ny=2\r\n\r\n[new]\r\nk=v\r\n");
}

TEST(IniFile, NamesAndValuesThatWouldNotReadBackRaise)
{
    // An empty Message marks the case whose expected text names the platform's code page; that
    // text is built below.
    const struct {
        std::string Section;
        std::string Key;
        std::string Value;
        const char* Message;
    } cases[] = {
        {"", "k", "v", "Cannot write section \"\" to a profile file: the name is empty"},
        {"a]b", "k", "v", "Cannot write section \"a]b\" to a profile file: the name contains ']'"},
        {" s", "k", "v", "Cannot write section \" s\" to a profile file: the name begins or ends with a blank"},
        {"s\n[t]", "k", "v", "Cannot write section \"s\n[t]\" to a profile file: the name contains a line break"},
        {"s", "", "v", "Cannot write key \"\" to a profile file: the name is empty"},
        {"s", "a=b", "v", "Cannot write key \"a=b\" to a profile file: the name contains '='"},
        {"s", "[k]", "v", "Cannot write key \"[k]\" to a profile file: the name begins with '['"},
        {"s", ";k", "v", "Cannot write key \";k\" to a profile file: the name begins with ';'"},
        {"s", "k\t", "v", "Cannot write key \"k\t\" to a profile file: the name begins or ends with a blank"},
        {"s", "k", "v\r\n[s]\r\nk=injected",
         "Cannot write the value of key \"k\" to a profile file: it contains a line break"},
        {"s", "k", "broken \xD0", ""},
    };
    const auto notUtf8 = "Cannot write \"k=broken \xD0\" to a profile file: it does not fit the code page " +
                         platform::AnsiCodePageName();
    TTempFolder folder;
    const auto file = folder.File("test.ini");
    WriteBytes(file, "[s]\nk=old\n");
    TIniFile ini(file);
    for (const auto& c : cases) {
        try {
            ini.WriteString(c.Section, c.Key, c.Value);
            ADD_FAILURE() << "no error for " << c.Message;
        } catch (const EFerrolinkError& e) {
            EXPECT_EQ(e.what(), *c.Message ? c.Message : notUtf8);
        }
        // After each refused write the file keeps its original LF bytes, so nothing was written in
        // part.
        EXPECT_EQ(ReadBytes(file), "[s]\nk=old\n");
    }
}

} // namespace
