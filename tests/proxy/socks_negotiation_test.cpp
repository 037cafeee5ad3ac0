/*
 * Unit tests for the SOCKS framing functions. ParseSocksGreeting and ParseSocksRequest take a byte
 * span and return nothing until a whole message is present; once it is, they return its length and
 * either the chosen method or a reply code with host and port. IsSocksHostName decides which names
 * may reach a lookup, and the reply builders are checked byte for byte. Table cases pin specific
 * layouts, and a seeded random test checks the same framing rules on thousands of inputs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "SocksNegotiation.h"

namespace {

// Takes ints so that character literals and byte values above 127 can sit in one list; each value
// is cut to its low 8 bits.
TBytes B(std::initializer_list<int> AValues)
{
    TBytes bytes;
    for (const int v : AValues)
        bytes.push_back(static_cast<std::uint8_t>(v));
    return bytes;
}

// first() needs ALength to be no more than the data's size; callers pass only n below the data's
// length, or a Length already checked against it.
std::span<const std::uint8_t> Prefix(const TBytes& AData, std::size_t ALength)
{
    return std::span<const std::uint8_t>(AData).first(ALength);
}

struct TGreetingCase {
    const char* Name;
    TBytes Data;
    // A Length of 0 marks an incomplete message: the parser must return nothing rather than a
    // length.
    std::size_t Length; // 0: incomplete
    std::uint8_t Method;
};

// Greeting layout: version, count N, then N method bytes, so Length = 2 + N. For example, 05 03 02
// 01 00 has N = 3 and length 5, and the 00 among its methods selects no-auth. The version byte is
// not checked, since 04 is accepted. Bytes after the N methods are not searched, so 05 01 02 00
// gives method none.
TEST(SocksNegotiation, Greetings)
{
    const TGreetingCase cases[] = {
        {"no authentication offered alone", B({0x05, 0x01, 0x00}), 3, SocksMethodNoAuth},
        {"version 4 is accepted", B({0x04, 0x01, 0x00}), 3, SocksMethodNoAuth},
        {"no 00 among the methods", B({0x05, 0x02, 0x01, 0x02}), 4, SocksMethodNone},
        {"00 after other methods", B({0x05, 0x03, 0x02, 0x01, 0x00}), 5, SocksMethodNoAuth},
        {"no methods at all", B({0x05, 0x00}), 2, SocksMethodNone},
        {"request bytes follow", B({0x05, 0x01, 0x00, 0x05, 0x01, 0x00}), 3, SocksMethodNoAuth},
        {"00 only in the bytes that follow", B({0x05, 0x01, 0x02, 0x00}), 3, SocksMethodNone},
        {"empty", B({}), 0, 0},
        {"version alone", B({0x05}), 0, 0},
        {"methods missing", B({0x05, 0x03, 0x00, 0x01}), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto greeting = ParseSocksGreeting(c.Data);
        if (c.Length == 0) {
            EXPECT_FALSE(greeting.has_value());
            continue;
        }
        ASSERT_TRUE(greeting.has_value());
        EXPECT_EQ(greeting->Length, c.Length);
        EXPECT_EQ(greeting->Method, c.Method);
    }
}

// N = 255 needs 257 bytes, and each shorter prefix from 0 to 256 bytes must read as incomplete.
// Methods 1 to 255 leave out 00, so the answer is none.
TEST(SocksNegotiation, GreetingWithAllMethodsIsCompleteOnlyWithTheLastOne)
{
    TBytes data = B({0x05, 0xFF});
    for (int m = 1; m <= 255; ++m)
        data.push_back(static_cast<std::uint8_t>(m));
    for (std::size_t n = 0; n < data.size(); ++n)
        EXPECT_FALSE(ParseSocksGreeting(Prefix(data, n)).has_value()) << n;
    const auto greeting = ParseSocksGreeting(data);
    ASSERT_TRUE(greeting.has_value());
    EXPECT_EQ(greeting->Length, 257u);
    EXPECT_EQ(greeting->Method, SocksMethodNone);
}

// Code holds the reply the parser chose. The cases use 0 for success, 4 for host unreachable, 7
// for an unsupported command and 8 for an unsupported address type.
struct TRequestCase {
    const char* Name;
    TBytes Data;
    std::size_t Length; // 0: incomplete
    std::uint8_t Code;
    std::string Host;
    std::uint16_t Port;
};

// Request layout: version, command, reserved byte, address type, address, then a big-endian port;
// 01 BB gives 443 and 00 50 gives 80. The version and reserved bytes are not checked. IPv6 and
// unknown types are refused after the 4-byte header. A bad command with a known type waits for the
// whole request, so that its length is known. With both a bad command and a bad type, 7 wins, so
// the command is judged first.
TEST(SocksNegotiation, Requests)
{
    const TRequestCase cases[] = {
        {"connect to an IPv4 address", B({0x05, 0x01, 0x00, 0x01, 0x0A, 0x00, 0x00, 0x01, 0x01, 0xBB}), 10, 0,
         "10.0.0.1", 443},
        {"connect to a name",
         B({0x05, 0x01, 0x00, 0x03, 0x0B, 'e', 'x', 'a', 'm', 'p', 'l', 'e', '.', 'c', 'o', 'm', 0x00, 0x50}), 18, 0,
         "example.com", 80},
        {"any version and reserved byte", B({0x00, 0x01, 0x7F, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 10, 0,
         "255.255.255.255", 65535},
        {"empty name", B({0x05, 0x01, 0x00, 0x03, 0x00, 0x00, 0x16}), 7, 4, "", 0},
        {"bind to a name that is none", B({0x05, 0x02, 0x00, 0x03, 0x01, 0x00, 0x00, 0x50}), 8, 7, "", 0},
        {"bytes that follow are not part of it",
         B({0x05, 0x01, 0x00, 0x01, 0x7F, 0x00, 0x00, 0x01, 0x00, 0x50, 'G', 'E', 'T'}), 10, 0, "127.0.0.1", 80},
        {"bind", B({0x05, 0x02, 0x00, 0x01, 0x7F, 0x00, 0x00, 0x01, 0x00, 0x50}), 10, 7, "", 0},
        {"udp associate by name", B({0x05, 0x03, 0x00, 0x03, 0x01, 'a', 0x00, 0x50}), 8, 7, "", 0},
        {"IPv6", B({0x05, 0x01, 0x00, 0x04}), 4, 8, "", 0},
        {"unknown address type", B({0x05, 0x01, 0x00, 0x00, 0x01}), 4, 8, "", 0},
        {"bad command and unknown address type", B({0x05, 0x02, 0x00, 0x04}), 4, 7, "", 0},
        {"header incomplete", B({0x05, 0x01, 0x00}), 0, 0, "", 0},
        {"IPv4 port missing", B({0x05, 0x01, 0x00, 0x01, 0x0A, 0x00, 0x00, 0x01, 0x01}), 0, 0, "", 0},
        {"bad command waits for the whole request", B({0x05, 0x02, 0x00, 0x01, 0x0A, 0x00, 0x00, 0x01, 0x01}), 0, 0, "",
         0},
        {"name length missing", B({0x05, 0x01, 0x00, 0x03}), 0, 0, "", 0},
        {"name cut short", B({0x05, 0x01, 0x00, 0x03, 0x05, 'a', 'b'}), 0, 0, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto request = ParseSocksRequest(c.Data);
        if (c.Length == 0) {
            EXPECT_FALSE(request.has_value());
            continue;
        }
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->Length, c.Length);
        EXPECT_EQ(request->Code, c.Code);
        EXPECT_EQ(request->Host, c.Host);
        EXPECT_EQ(request->Port, c.Port);
        // A successful IPv4 request must also keep the four raw address bytes, equal to the data
        // from offset 4.
        if (c.Code == SocksReplySucceeded && c.Data[3] == SocksAtypIPv4) {
            EXPECT_TRUE(std::equal(request->Address.begin(), request->Address.end(), c.Data.begin() + 4));
        }
    }
}

// The name bytes are passed through unchanged, including the byte 0xC9 above ASCII; the port bytes
// 01 00 give 256.
TEST(SocksNegotiation, NameBytesAreKeptAsSent)
{
    const TBytes data = B({0x05, 0x01, 0x00, 0x03, 0x04, 'a', '-', 0xC9, 'b', 0x01, 0x00});
    const auto request = ParseSocksRequest(data);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->Code, SocksReplySucceeded);
    EXPECT_EQ(request->Host, "a-\xC9"
                             "b");
    EXPECT_EQ(request->Port, 256);
}

// A CONNECT by name as a client sends it: 05 01 00 03, the length, the name, port 80.
TBytes ConnectTo(const std::string& AName)
{
    // The name length is written as one byte, so the table loop sends through the parser only
    // names within SocksMaxHostNameLength.
    TBytes data = B({0x05, 0x01, 0x00, 0x03, static_cast<int>(AName.size())});
    data.insert(data.end(), AName.begin(), AName.end());
    data.push_back(0x00);
    data.push_back(0x50);
    return data;
}

struct TNameCase {
    const char* Why;
    std::string Name;
    bool HostName;
};

// What a lookup could be handed. A name that is refused is answered with 04 before anything is
// looked up or connected: a resolver or address parser reading it as a C string would be asked
// for another host than the client named (127.0.0.1 for "127.0.0.1\0.invalid").
TEST(SocksNegotiation, NamesThatAreNoHostNamesAreRefusedAsUnreachable)
{
    // Taken, as the cases show: labels of letters, digits, hyphens, underscores and code-page
    // bytes, joined by single dots, with one optional trailing dot. Refused: empty names, a dot
    // alone, empty labels, zero bytes, control characters, blanks, and ':', '@', '%' or '/'. The
    // trailing dot allows one character beyond SocksMaxHostNameLength.
    const TNameCase cases[] = {
        {"plain name", "example.com", true},
        {"address written as a name", "127.0.0.1", true},
        {"single label", "localhost", true},
        {"digits, hyphen, underscore, capitals", "_srv-1.Host-2.example", true},
        {"ends with the root's dot", "example.com.", true},
        {"national letters in the code page", "\xEF\xF0\xEE\xEA\xF1\xE8.\xF0\xF4", true},
        {"the longest name", std::string(SocksMaxHostNameLength, 'a'), true},
        {"the longest name with its root's dot", std::string(SocksMaxHostNameLength - 1, 'a') + ".", true},
        {"zero byte before more of the name", std::string("127.0.0.1\0.invalid", 19), false},
        {"zero byte at the end", std::string("localhost\0", 10), false},
        {"zero byte alone", std::string(1, '\0'), false},
        {"empty", "", false},
        {"root's dot alone", ".", false},
        {"empty label", "example..com", false},
        {"leading dot", ".example.com", false},
        {"two dots at the end", "example.com..", false},
        {"line break", "forged\r\nKKT disconnected.invalid", false},
        {"tab", "a\tb", false},
        {"delete",
         "a\x7F"
         "b",
         false},
        {"blank", "a b", false},
        {"port written into the name", "example.com:80", false},
        {"user written into the name", "user@example.com", false},
        {"percent", "fe80%eth0", false},
        {"slash", "example.com/path", false},
        {"IPv6 address as a name", "::1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(IsSocksHostName(c.Name), c.HostName);
        if (c.Name.size() > SocksMaxHostNameLength)
            continue;
        const TBytes data = ConnectTo(c.Name);
        const auto request = ParseSocksRequest(data);
        ASSERT_TRUE(request.has_value());
        // A refused name still uses up the whole request, so it can be answered and any bytes
        // after it framed correctly.
        EXPECT_EQ(request->Length, data.size());
        if (c.HostName) {
            EXPECT_EQ(request->Code, SocksReplySucceeded);
            EXPECT_EQ(request->Host, c.Name);
            EXPECT_EQ(request->Port, 80);
        } else {
            EXPECT_EQ(request->Code, SocksReplyHostUnreachable);
            // A refused name leaves Host empty, so no later step has a name to look up.
            EXPECT_TRUE(request->Host.empty());
        }
    }
}

// Decoding from the code page may lengthen a name; what the lookup would get is judged again.
TEST(SocksNegotiation, NameLongerThanALookupTakesOnceDecodedIsNone)
{
    // A name of SocksMaxHostNameLength bytes of 0xC9 passes. The same count of two-byte UTF-8
    // letters is twice as long and fails, so the limit counts the bytes of the string it is given.
    EXPECT_TRUE(IsSocksHostName(std::string(SocksMaxHostNameLength, '\xC9')));
    EXPECT_FALSE(IsSocksHostName(std::string(SocksMaxHostNameLength + 1, 'a')));
    EXPECT_FALSE(IsSocksHostName(std::string(SocksMaxHostNameLength, 'a') + "."));
    std::string decoded;
    for (std::size_t i = 0; i < SocksMaxHostNameLength; ++i)
        decoded += "\xD0\xB9"; // one letter of the code page, two bytes in UTF-8
    EXPECT_FALSE(IsSocksHostName(decoded));
}

// The method reply is 05 followed by the method, and the short reply is 05 followed by the code.
// The success reply is 10 bytes with type 01, the address, and the port in big-endian order, so
// 0xC350 becomes C3 50.
TEST(SocksNegotiation, Replies)
{
    EXPECT_EQ(SocksMethodReply(SocksMethodNoAuth), B({0x05, 0x00}));
    EXPECT_EQ(SocksMethodReply(SocksMethodNone), B({0x05, 0xFF}));
    EXPECT_EQ(SocksShortReply(SocksReplyHostUnreachable), B({0x05, 0x04}));
    EXPECT_EQ(SocksSuccessReply({192, 168, 137, 1}, 0xC350), B({0x05, 0x00, 0x00, 0x01, 192, 168, 137, 1, 0xC3, 0x50}));
}

// Random byte strings, many of them shaped like SOCKS messages: a message is never reported
// before its last byte, never reaches past the data, and does not depend on what follows it.
TEST(SocksNegotiation, RandomInputKeepsTheFramingRules)
{
    // Fixed seeds make any failure repeatable. Half the inputs of 4 or more bytes are shaped: a
    // command from 0 to 3, an address type from 0 to 4, and a name length under 40, so that whole
    // requests occur often.
    for (const std::uint32_t seed : {1u, 2u, 3u, 20240601u}) {
        std::mt19937 random(seed);
        auto byte = [&] { return static_cast<std::uint8_t>(random()); };
        for (int round = 0; round < 3000; ++round) {
            TBytes data(random() % 300);
            for (auto& b : data)
                b = byte();
            if (data.size() >= 4 && random() % 2) {
                data[1] = static_cast<std::uint8_t>(random() % 4);
                data[3] = static_cast<std::uint8_t>(random() % 5);
                if (data.size() > 4 && data[3] == SocksAtypDomain)
                    data[4] = static_cast<std::uint8_t>(random() % 40);
            }

            // A found greeting must fit the data, be exactly 2 + N bytes long, and be incomplete
            // at every shorter prefix. Parsing exactly Length bytes must give the same method, so
            // bytes after the message do not matter.
            if (const auto greeting = ParseSocksGreeting(data)) {
                ASSERT_LE(greeting->Length, data.size());
                ASSERT_EQ(greeting->Length, 2u + data[1]);
                for (std::size_t n = 0; n < greeting->Length; ++n)
                    ASSERT_FALSE(ParseSocksGreeting(Prefix(data, n)).has_value());
                const auto exact = ParseSocksGreeting(Prefix(data, greeting->Length));
                ASSERT_TRUE(exact.has_value());
                ASSERT_EQ(exact->Method, greeting->Method);
            } else {
                // No greeting means fewer bytes than the 2 + N that are needed.
                ASSERT_TRUE(data.size() < 2 || data.size() < 2u + data[1]);
            }

            if (const auto request = ParseSocksRequest(data)) {
                ASSERT_LE(request->Length, data.size());
                // Any answer, even a refusal, covers at least the 4-byte header.
                ASSERT_GE(request->Length, 4u);
                for (std::size_t n = 0; n < request->Length; ++n)
                    ASSERT_FALSE(ParseSocksRequest(Prefix(data, n)).has_value());
                const auto exact = ParseSocksRequest(Prefix(data, request->Length));
                ASSERT_TRUE(exact.has_value());
                ASSERT_EQ(exact->Code, request->Code);
                ASSERT_EQ(exact->Host, request->Host);
                ASSERT_EQ(exact->Port, request->Port);
                // Success needs a CONNECT; a name must have its declared length and pass
                // IsSocksHostName.
                if (request->Code == SocksReplySucceeded) {
                    ASSERT_EQ(data[1], SocksCmdConnect);
                    if (data[3] == SocksAtypDomain) {
                        ASSERT_EQ(request->Host.size(), data[4]);
                        ASSERT_TRUE(IsSocksHostName(request->Host));
                    }
                } else if (request->Code == SocksReplyHostUnreachable) {
                    ASSERT_EQ(data[1], SocksCmdConnect);
                    ASSERT_EQ(data[3], SocksAtypDomain);
                    ASSERT_FALSE(
                        IsSocksHostName(std::string_view(reinterpret_cast<const char*>(data.data()) + 5, data[4])));
                    ASSERT_TRUE(request->Host.empty());
                } else {
                    ASSERT_TRUE(request->Code == SocksReplyCmdNotSupported ||
                                request->Code == SocksReplyAtypNotSupported);
                    ASSERT_TRUE(request->Host.empty());
                }
            }
        }
    }
}

} // namespace
