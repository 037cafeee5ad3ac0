/*
 * Tests of three conversion helpers: BytesToHex, and StrToIPv4 and IPv4ToStr between dotted text
 * and the IPv4 address. StrToIPv4 turns each part into its low eight bits and treats a part that
 * is not a non-negative number as zero. It throws EFerrolinkError with the text in the message
 * when fewer than four parts are given. IPv4ToStr writes plain decimal parts.
 */
#include <gtest/gtest.h>

#include "FerrolinkError.h"
#include "Utils.Bin.h"
#include "Utils.IP.h"

namespace {

TEST(BytesToHex, UpperCasePairsSeparatedByBlanks)
{
    EXPECT_EQ(BytesToHex(TBytes{}), "");
    EXPECT_EQ(BytesToHex(TBytes{0x05}), "05");
    EXPECT_EQ(BytesToHex(TBytes{0x05, 0x01, 0x00, 0xab, 0xFF}), "05 01 00 AB FF");
}

TEST(StrToIPv4, DottedTextToNumber)
{
    const struct {
        const char* Text;
        std::uint32_t Expected;
    } cases[] = {
        {"10.0.0.1", 0x0A000001},        {"192.168.137.111", 0xC0A8896F}, {"0.0.0.0", 0},
        {"255.255.255.255", 0xFFFFFFFF}, {"256.1.2.3", 0x00010203}, // low 8 bits of each part
        {"a.1.-2.3", 0x00010003},                                   // parts that are not non-negative numbers give 0
        {"1..2.3", 0x01000203},                                     // an empty part too
        {"1.2.3.4.5", 0x01020304},                                  // text after the fourth part is ignored
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToIPv4(c.Text), c.Expected) << c.Text;
}

TEST(StrToIPv4, FewerThanFourPartsIsAnError)
{
    for (const char* text : {"", "1.2.3", "localhost"}) {
        try {
            // Each of these texts has fewer than four dot-separated parts: none, three, or one.
            StrToIPv4(text);
            ADD_FAILURE() << "no error for '" << text << "'";
        } catch (const EFerrolinkError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("IP address convert error: ") + text);
        }
    }
}

// Every digit count in every position: decimal parts without leading zeros.
TEST(IPv4ToStr, DecimalPartsWithoutLeadingZeros)
{
    // The values cover one, two and three digits, including zeros inside a number (100, 109),
    // which a converter that drops zeros would get wrong.
    const std::uint8_t values[] = {0, 1, 9, 10, 99, 100, 109, 200, 255};
    for (const std::uint8_t first : values) {
        for (const std::uint8_t last : values) {
            // Placing the values as first, last, last, first puts every value of the list in every
            // position over the 81 addresses.
            const std::array<std::uint8_t, 4> address{first, last, last, first};
            const std::string expected = std::to_string(first) + "." + std::to_string(last) + "." +
                                         std::to_string(last) + "." + std::to_string(first);
            EXPECT_EQ(IPv4ToStr(address), expected);
        }
    }
}

} // namespace
