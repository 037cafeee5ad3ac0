// What orvane-cli doctor reads below its checks, without a register or a network: which link a
// register's selectors start, the SOCKS5 bytes a probe sends and reads, and a firewall rule's port
// and address lists.
#include <gtest/gtest.h>

#include <iostream>

#include "engine/FirewallCheck.h"
#include "engine/RegisterInterface.h"
#include "engine/SocksProbe.h"

namespace {

// Each row gives a device type, its selectors and the expected work type. The failure message
// prints the Network, Interface, UsbNetwork and WifiMode selectors so a failing row can be found.
TEST(DoctorReads, TheSelectorsStartTheLinkTheWizardWrote)
{
    struct TCase {
        TDeviceType Device;
        TInterfaceSelectors Selectors;
        TWorkType Expected;
    };
    // Rows for one device type differ in a single selector at a time, so each expected value pins
    // one branch of SelectedWorkType; an unknown device ends at Ethernet.
    const std::vector<TCase> cases{
        {dtW, {0, 0, 2, 0}, wtUnknown}, // no network at all, whatever else is selected
        {dtNXP, {1, 0, 1, 0}, wtRNDIS},        {dtNXP, {1, 0, 0, 0}, wtEthernet},
        {dtNXP, {1, 0, 2, 0}, wtEthernet},     {dtMH, {1, 0, 0, 0}, wtNCM},
        {dtMH, {1, 7, 0, 0}, wtRNDIS},         {dtMH, {1, 5, 0, 0}, wtEthernet},
        {dtMH, {1, 3, 0, 0}, wtUnknown},       {dtW, {1, 0, 1, 0}, wtNCM},
        {dtW, {1, 0, 2, 2}, wtRNDIS}, // the USB network before Wi-Fi
        {dtW, {1, 0, 0, 1}, wtWifi},           {dtW, {1, 0, 0, 3}, wtWifi},
        {dtW, {1, 0, 0, 0}, wtEthernet},       {dtW, {1, 0, 0, 4}, wtEthernet},
        {dtUnknown, {1, 0, 0, 0}, wtEthernet},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Expected, SelectedWorkType(c.Device, c.Selectors))
            << int(c.Device) << " " << c.Selectors.Network << " " << c.Selectors.Interface << " "
            << c.Selectors.UsbNetwork << " " << c.Selectors.WifiMode;
}

TEST(DoctorReads, SocksBytes)
{
    // The greeting offers one method, 0. A reply is accepted only with version 5 and method 0; any
    // other method is refused, and any other first byte is not SOCKS5.
    EXPECT_EQ((std::vector<std::uint8_t>{5, 1, 0}), SocksGreeting());
    EXPECT_EQ(TGreetingReply::grAccepted, ParseGreetingReply({5, 0}));
    EXPECT_EQ(TGreetingReply::grNoAcceptableMethod, ParseGreetingReply({5, 0xFF}));
    EXPECT_EQ(TGreetingReply::grNoAcceptableMethod, ParseGreetingReply({5, 2}));
    EXPECT_EQ(TGreetingReply::grNotSocks5, ParseGreetingReply({4, 0}));
    EXPECT_EQ(TGreetingReply::grNotSocks5, ParseGreetingReply({'H', 'T'}));

    // An IPv4 target uses address type 1 and four bytes, and the port goes high byte first: 8035 =
    // 31*256 + 99, so 0x1F 0x63.
    EXPECT_EQ((std::vector<std::uint8_t>{5, 1, 0, 1, 10, 0, 0, 7, 0x1F, 0x63}), SocksConnectRequest("10.0.0.7", 8035));
    // A name uses address type 3 and a one-byte length, so only 1 to 255 characters fit; an empty
    // or 256-character name gives no request.
    EXPECT_EQ((std::vector<std::uint8_t>{5, 1, 0, 3, 5, 'o', 'f', 'd', '.', 'x', 0, 80}),
              SocksConnectRequest("ofd.x", 80));
    EXPECT_FALSE(SocksConnectRequest("", 80));
    EXPECT_FALSE(SocksConnectRequest(std::string(256, 'a'), 80));
    EXPECT_TRUE(SocksConnectRequest(std::string(255, 'a'), 80));

    struct TCase {
        std::array<std::uint8_t, 5> Head;
        std::optional<std::pair<std::uint8_t, std::size_t>> Expected;
    };
    // Head is a reply's first five bytes, and RemainingBytes is what is still to read. IPv4 needs
    // 3 address bytes plus 2 port bytes (5), IPv6 needs 15 plus 2 (17), a name of length 9 needs 9
    // plus 2 (11), and length 0 needs only the port (2).
    const std::vector<TCase> cases{
        {{5, 0, 0, 1, 127}, std::pair<std::uint8_t, std::size_t>{0, 5}},
        {{5, 0, 0, 4, 0}, std::pair<std::uint8_t, std::size_t>{0, 17}},
        {{5, 0, 0, 3, 9}, std::pair<std::uint8_t, std::size_t>{0, 11}},
        {{5, 0, 0, 3, 0}, std::pair<std::uint8_t, std::size_t>{0, 2}},
        {{5, 0, 1, 1, 0}, std::nullopt}, // reserved byte set
        {{5, 0, 0, 2, 0}, std::nullopt}, // no such address type
        {{4, 0, 0, 1, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseConnectReplyHead(c.Head);
        // ASSERT ends the test on a mismatch in presence, so the dereferences below only run when
        // both sides hold a value.
        ASSERT_EQ(c.Expected.has_value(), parsed.has_value()) << int(c.Head[3]);
        if (parsed) {
            EXPECT_EQ(c.Expected->first, parsed->ReplyCode);
            EXPECT_EQ(c.Expected->second, parsed->RemainingBytes);
        }
    }
}

// Holds are "*", single ports, comma lists with or without spaces, and inclusive ranges. A port
// must match whole, so 108 and 10800 miss 1080; a name like RPC or an empty list holds nothing.
TEST(DoctorReads, FirewallPortLists)
{
    struct TCase {
        const char* Ports;
        bool Holds1080;
    };
    for (const auto& c : std::vector<TCase>{{"*", true},
                                            {"1080", true},
                                            {"80,1080", true},
                                            {"80, 1080", true},
                                            {"1000-2000", true},
                                            {"1081-2000", false},
                                            {"10800", false},
                                            {"108", false},
                                            {"RPC", false},
                                            {"", false}})
        EXPECT_EQ(c.Holds1080, FirewallPortsHold(c.Ports, 1080)) << c.Ports;
}

// The register's address is held by "*", LocalSubnet in any letter case, an exact match, subnets
// in prefix or dotted-mask form, and inclusive ranges. A prefix over 32, other keywords and an
// empty list hold nothing.
TEST(DoctorReads, FirewallAddressLists)
{
    struct TCase {
        const char* Addresses;
        bool HoldsRegister;
    };
    for (const auto& c : std::vector<TCase>{{"*", true},
                                            {"LocalSubnet", true},
                                            {"localsubnet", true},
                                            {"192.168.137.111", true},
                                            {"192.168.137.112", false},
                                            {"10.0.0.0/8,192.168.0.0/16", true},
                                            {"192.168.137.0/255.255.255.0", true},
                                            {"192.168.136.0/255.255.255.0", false},
                                            {"192.168.137.100-192.168.137.120", true},
                                            {"192.168.137.112-192.168.137.120", false},
                                            {"0.0.0.0/0", true},
                                            {"192.168.137.0/33", false},
                                            {"DefaultGateway", false},
                                            {"", false}})
        EXPECT_EQ(c.HoldsRegister, FirewallAddressesHold(c.Addresses, "192.168.137.111")) << c.Addresses;
}

// The system's firewall is only asked: Windows answers with a verdict (under Wine, whatever its
// firewall stand-in lets be read), a system without a firewall of its own says so.
TEST(DoctorReads, TheSystemFirewallIsAskedOrNotThere)
{
    // The answer depends on the machine, so only consistency is checked: not applicable without a
    // firewall, a reason when unknown, a rule when allowed.
    const auto answer = CheckRelayFirewall(1080, "192.168.137.111");
    if (!SystemFirewallPresent()) {
        EXPECT_EQ(TFirewallVerdict::fvNotApplicable, answer.Verdict);
        return;
    }
    EXPECT_NE(TFirewallVerdict::fvNotApplicable, answer.Verdict);
    if (answer.Verdict == TFirewallVerdict::fvUnknown) {
        EXPECT_FALSE(answer.Reason.empty());
    }
    if (answer.Verdict == TFirewallVerdict::fvAllowed) {
        EXPECT_FALSE(answer.Rule.empty());
    }
    // Printed for the log, since the verdict itself is not asserted.
    std::cout << "firewall: verdict " << static_cast<int>(answer.Verdict) << " " << answer.Rule << answer.Reason
              << "\n";
}

} // namespace
