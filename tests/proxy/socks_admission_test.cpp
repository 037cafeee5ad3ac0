/*
 * Checks TClientAdmission. By default it admits loopback, private, link-local and unique-local
 * clients, including their IPv4-mapped IPv6 forms. FromSetting adds ranges from a separated list
 * and names each entry it cannot read in the errors vector. IsLoopback, which judges targets, has
 * its own table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClientAdmission.h"

namespace {

asio::ip::address A(const char* AText)
{
    return asio::ip::make_address(AText);
}

TEST(ClientAdmission, DefaultAllowsOnlyLocalNetworks)
{
    const TClientAdmission admission;
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},
        {"127.255.0.9", true},
        {"10.1.2.3", true},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"172.32.0.1", false},
        {"172.15.255.255", false},
        {"192.168.137.111", true},
        {"192.169.0.1", false},
        {"169.254.10.10", true},
        {"8.8.8.8", false},
        {"198.51.100.1", false},
        {"0.0.0.0", false},
        {"::1", true},
        {"fd12:3456::1", true},
        {"fc00::1", true},
        {"fe80::1", true},
        {"febf::1", true},
        {"fec0::1", false},
        {"2001:db8::1", false},
        {"::ffff:192.168.1.5", true},
        {"::ffff:127.0.0.1", true},
        {"::ffff:8.8.8.8", false},
        {"::", false},
    };
    for (const auto& [address, allowed] : cases)
        EXPECT_EQ(admission.Allows(A(address)), allowed) << address;
}

TEST(ClientAdmission, SettingWidensTheDefault)
{
    std::vector<std::string> errors;
    const auto admission =
        TClientAdmission::FromSetting(" 203.0.113.0/24,2001:db8::/32; 198.51.100.7\t::ffff:192.0.2.0/120 ", errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(admission.Allows(A("203.0.113.200")));
    EXPECT_FALSE(admission.Allows(A("203.0.114.1")));
    EXPECT_TRUE(admission.Allows(A("2001:db8:ffff::1")));
    EXPECT_FALSE(admission.Allows(A("2001:db9::1")));
    EXPECT_TRUE(admission.Allows(A("198.51.100.7")));
    EXPECT_FALSE(admission.Allows(A("198.51.100.8")));
    EXPECT_TRUE(admission.Allows(A("192.0.2.77")));
    EXPECT_TRUE(admission.Allows(A("::ffff:203.0.113.9")));
    // The local networks stay allowed.
    EXPECT_TRUE(admission.Allows(A("192.168.0.1")));
    EXPECT_TRUE(admission.Allows(A("::1")));
}

TEST(ClientAdmission, HostBitsOfARangeAreIgnored)
{
    std::vector<std::string> errors;
    const auto admission = TClientAdmission::FromSetting("100.64.7.9/10", errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(admission.Allows(A("100.127.0.1")));
    EXPECT_FALSE(admission.Allows(A("100.128.0.1")));
}

TEST(ClientAdmission, AnyLetsEveryoneIn)
{
    // The keyword is matched regardless of case and still applies when listed among other ranges.
    for (const char* setting : {"any", "ANY", "10.0.0.0/8, Any"}) {
        std::vector<std::string> errors;
        const auto admission = TClientAdmission::FromSetting(setting, errors);
        EXPECT_TRUE(errors.empty()) << setting;
        EXPECT_TRUE(admission.Allows(A("8.8.8.8"))) << setting;
        EXPECT_TRUE(admission.Allows(A("2001:db8::1"))) << setting;
    }
}

TEST(ClientAdmission, UnreadableEntriesAreNamedAndSkipped)
{
    std::vector<std::string> errors;
    const auto admission = TClientAdmission::FromSetting(
        "203.0.113.0/24, 1.2.3.4/33, bogus, 10.0.0.0/, ::1/129, 1.2.3/8, 5.6.7.8/x, anything, "
        "127.1, 0x7f.0.0.1, 010.0.0.1/8, 1.2.3.4.5",
        errors);
    // Short and octal or hexadecimal forms are refused on every system alike.
    EXPECT_EQ(errors, (std::vector<std::string>{"1.2.3.4/33", "bogus", "10.0.0.0/", "::1/129", "1.2.3/8", "5.6.7.8/x",
                                                "anything", "127.1", "0x7f.0.0.1", "010.0.0.1/8", "1.2.3.4.5"}));
    EXPECT_TRUE(admission.Allows(A("203.0.113.1")));
    EXPECT_FALSE(admission.Allows(A("1.2.3.4")));
    EXPECT_FALSE(admission.Allows(A("8.8.8.8")));
}

TEST(ClientAdmission, EmptySettingKeepsTheDefault)
{
    std::vector<std::string> errors;
    const auto admission = TClientAdmission::FromSetting("  ", errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(admission.Allows(A("10.0.0.1")));
    EXPECT_FALSE(admission.Allows(A("8.8.8.8")));
}

TEST(ClientAdmission, LoopbackTargets)
{
    // For targets, loopback covers 127/8, the whole 0/8 block, ::1, :: and the mapped 127 form,
    // but not link-local fe80::1.
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},  {"127.8.9.10", true}, {"0.0.0.0", true},          {"0.1.2.3", true},
        {"::1", true},        {"::", true},         {"::ffff:127.0.0.1", true}, {"10.0.0.1", false},
        {"128.0.0.1", false}, {"1.0.0.0", false},   {"fe80::1", false},
    };
    for (const auto& [address, loopback] : cases)
        EXPECT_EQ(TClientAdmission::IsLoopback(A(address)), loopback) << address;
}

} // namespace
