// Text from outside made valid UTF-8: what stays, and what becomes U+FFFD, one per maximal
// ill-formed subsequence.
#include "platform/Utf8Text.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// U+FFFD as UTF-8 bytes, the replacement that each ill-formed part becomes.
constexpr const char* Fffd = "\xEF\xBF\xBD";

TEST(Utf8Text, WellFormedTextStaysAsItIs)
{
    // The edges of the well-formed range, among them a NUL inside the string, built with an
    // explicit length so that it is not cut off.
    const std::vector<std::string> Cases{
        "",
        "ККТ 0012",
        std::string("a\0b", 3),
        "\x7F",
        "\xC2\x80",         // U+0080
        "\xED\x9F\xBF",     // U+D7FF, just below the surrogates
        "\xEE\x80\x80",     // U+E000, just above them
        "\xEF\xBF\xBD",     // U+FFFD itself
        "\xF0\x90\x80\x80", // U+10000
        "\xF4\x8F\xBF\xBF", // U+10FFFF
    };
    for (const auto& Case : Cases) {
        // Each case must pass IsUtf8 and come back from ValidUtf8 byte for byte.
        EXPECT_TRUE(platform::IsUtf8(Case)) << Case;
        EXPECT_EQ(Case, platform::ValidUtf8(Case));
    }
}

TEST(Utf8Text, EachMaximalIllFormedPartBecomesOneReplacementCharacter)
{
    const std::string R = Fffd;
    struct TCase {
        const char* Name;
        std::string Text;
        std::string Valid;
    };
    // For an overlong or surrogate lead, every byte is its own ill-formed part, so three bytes
    // give three replacements; a prefix cut short by the end or by a byte that does not continue
    // it gives one replacement for the whole prefix.
    const std::vector<TCase> Cases{
        {"a stray continuation byte", "a\x80z", "a" + R + "z"},
        {"a byte no sequence starts with", "\xFF\xFE", R + R},
        {"overlong two-byte forms", "\xC0\xAF\xC1\xBF", R + R + R + R},
        {"an overlong three-byte form", "\xE0\x80\xAF", R + R + R},
        {"a surrogate", "\xED\xA0\x80", R + R + R},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"cut short by the end", "ok\xE2\x82", "ok" + R},
        {"broken by a byte that does not continue it", "\xE2\x82z\xF0\x9F\x98!", R + "z" + R + "!"},
        {"a Windows-1251 description", "\xCA\xCA\xD2 1", R + R + R + " 1"},
        {"a Latin-1 serial", "N\xB0 12", "N" + R + " 12"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_FALSE(platform::IsUtf8(Case.Text));
        EXPECT_EQ(Case.Valid, platform::ValidUtf8(Case.Text));
        // Every result here must itself be valid UTF-8.
        EXPECT_TRUE(platform::IsUtf8(platform::ValidUtf8(Case.Text)));
    }
}

} // namespace
