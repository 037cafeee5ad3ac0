// The PC's network adapters, listed and configured inside network namespaces of the test's own,
// with one end of a veth pair standing in for each adapter (its peer stays down, so unlisted).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <linux/capability.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "EmulatorProcess.h"
#include "TestNetns.h"
#include "core/OrvaneError.h"
#include "engine/NetworkAdapterHelper.h"
#include "engine/NetworkAdapterHelper_linux.h"

namespace {

using TStrings = std::vector<std::string>;

// Alias given to the veths that play the USB adapter; LinuxAdapterNames also gives this same text
// to an rndis_host link without an alias, as the names test shows.
const std::string Rndis = "Remote NDIS based Internet Sharing Device";
// The text AdapterResultText gives for 0x80071392; the "\r\n" is part of the expected value, so
// both the table test and the conflict test compare it byte for byte.
const std::string ConflictText = "Конфликт IP адресов.\r\nПопробуйте указать другой IP адрес адаптера (шлюз)";

// Only the listed codes have texts of their own: 99 and 101, next to known codes, and 0x80071393,
// beside the conflict code, all give "Unknown error", so the lookup is by exact value; the leading
// space of code 100's text is expected too.
TEST(AdapterResultText, GivesTheTextOfEveryKindOfCode)
{
    const std::vector<std::pair<std::uint32_t, std::string>> cases{
        {0, "Successful completion, no reboot required"},
        {1, "Successful completion, reboot required"},
        {65, "Unknown failure."},
        {91, "Access denied"},
        {94, "Path, file, or object not found"},
        {98, "Not all DHCP leases could be released or renewed"},
        {99, "Unknown error"},
        {100, " DHCP not enabled on adapter"},
        {101, "Unknown error"},
        {0x8004A024u, "Write lock not enabled"},
        {0x80071392u, ConflictText},
        {0x80071393u, "Unknown error"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(AdapterResultText(code), text) << code;
}

// The name is the alias when set. Otherwise it is the driver's description (rndis_host and cdc_ncm
// get descriptions, e1000e keeps its driver name) with the interface in parentheses, and with no
// driver it is the bare interface. When two links end up with one name, as "Twin" on usb3 and usb4
// does, each gets its interface appended, even usb4, which has no driver.
TEST(LinuxAdapterNames, AreTheAliasElseADescriptionOfTheDriverAndNeverShared)
{
    const std::vector<adapterplatform::TLinuxLink> links{
        {"My adapter", "rndis_host", "usb0"},
        {"", "rndis_host", "usb1"},
        {"", "cdc_ncm", "usb2"},
        {"", "e1000e", "eth0"},
        {"", "", "tun0"},
        {"Twin", "cdc_ncm", "usb3"},
        {"Twin", "", "usb4"},
    };
    EXPECT_EQ(adapterplatform::LinuxAdapterNames(links),
              (TStrings{"My adapter", "Remote NDIS based Internet Sharing Device (usb1)", "UsbNcm Host Device (usb2)",
                        "e1000e (eth0)", "tun0", "Twin (usb3)", "Twin (usb4)"}));
}

// Clears CAP_NET_ADMIN from the calling thread only (capabilities are per thread on Linux).
void DropNetAdminOfThisThread()
{
    // pid 0 in the header addresses the calling thread; version 3 makes capget fill
    // _LINUX_CAPABILITY_U32S_3 words of data.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    ASSERT_EQ(::syscall(SYS_capget, &header, data), 0);
    // Capabilities are split over 32-bit words: CAP_NET_ADMIN / 32 picks the word and
    // CAP_NET_ADMIN % 32 picks the bit inside it.
    const unsigned bit = 1u << (CAP_NET_ADMIN % 32);
    data[CAP_NET_ADMIN / 32].effective &= ~bit;
    // Clearing the permitted set as well as the effective one means the thread cannot raise the
    // capability again later.
    data[CAP_NET_ADMIN / 32].permitted &= ~bit;
    data[CAP_NET_ADMIN / 32].inheritable &= ~bit;
    ASSERT_EQ(::syscall(SYS_capset, &header, data), 0);
}

// Each test gets a namespace of its own, made in SetUp, so interfaces and addresses never carry
// over between tests; Exec runs commands such as ip there, and Run runs the code under test there.
class NetworkAdapters : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without root the namespace cannot be made, so FNs stays null and the body is skipped
        // before it can use it.
        if (!RunningAsRoot())
            GTEST_SKIP() << "needs root: network namespaces";
        FNs = std::make_unique<TTestNetns>();
    }

    // Prefixes "ip" and requires exit status 0, printing the whole command on failure; a failed
    // assertion ends only this helper, not the test.
    void Ip(const TStrings& AArguments)
    {
        TStrings command{"ip"};
        command.insert(command.end(), AArguments.begin(), AArguments.end());
        ASSERT_EQ(FNs->Exec(command).first, 0) << ::testing::PrintToString(command);
    }

    // An adapter, with an alias when one is given, up or down.
    void AddAdapter(const std::string& AInterface, const std::string& AAlias, bool AUp = true)
    {
        // The peer is named after the interface with "p" appended and is never brought up, so only
        // AInterface can count as an enabled adapter.
        Ip({"link", "add", AInterface, "type", "veth", "peer", "name", AInterface + "p"});
        if (!AAlias.empty())
            Ip({"link", "set", AInterface, "alias", AAlias});
        if (AUp)
            Ip({"link", "set", AInterface, "up"});
    }

    // "address/prefix" of each IPv4 address of an interface, in the kernel's order.
    TStrings AddressesOf(const std::string& AInterface)
    {
        // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
        // void.
        const auto [code, text] = FNs->Exec({"ip", "-4", "-o", "addr", "show", "dev", AInterface});
        EXPECT_EQ(code, 0);
        TStrings addresses;
        // "-o" prints one line per address; each " inet " starts one entry, and the search resumes
        // one byte after the last hit.
        for (std::size_t at = text.find(" inet "); at != std::string::npos; at = text.find(" inet ", at + 1)) {
            const std::size_t begin = at + 6;
            addresses.push_back(text.substr(begin, text.find(' ', begin) - begin));
        }
        return addresses;
    }

    bool IsUp(const std::string& AInterface)
    {
        const auto text = FNs->Exec({"ip", "-o", "link", "show", "dev", AInterface}).second;
        // Flags print as "<BROADCAST,MULTICAST,UP,LOWER_UP>"; matching ",UP" or "<UP" keeps
        // "LOWER_UP" alone from counting as up.
        return text.find(",UP") != std::string::npos || text.find("<UP") != std::string::npos;
    }

    TStrings Enum(const std::string& ANamePart)
    {
        // Seeded so that the tests show the routine clears the list: no expected list holds "left
        // over".
        TStrings list{"left over"};
        FNs->Run([&] { EnumEnabledAdapters(ANamePart, list); });
        return list;
    }

    std::pair<std::uint32_t, std::string> Enable(const std::string& AName, const std::string& AIPAddress,
                                                 const std::string& AMask = "255.255.255.0")
    {
        // Sentinels that no real result matches, so a Run that never called the lambda cannot
        // pass.
        std::pair<std::uint32_t, std::string> result{~0u, "not called"};
        FNs->Run([&] { result.first = EnableStaticAddress(AName, AIPAddress, AMask, result.second); });
        return result;
    }

    // The message SetAdapterStaticIP raises; empty when it succeeds.
    std::string SetStaticMessage(const std::string& AName, const std::string& AIPAddress)
    {
        // Stays empty on success; only EOrvaneError is caught, so any other exception leaves Run.
        std::string message;
        FNs->Run([&] {
            try {
                SetAdapterStaticIP(AName, AIPAddress, "255.255.255.0");
            } catch (const EOrvaneError& E) {
                message = E.what();
            }
        });
        return message;
    }

    std::unique_ptr<TTestNetns> FNs;
};

} // namespace

// rn2 matches "Remote NDIS" but is down, so it is left out; matching ignores case, so "REMOTE ndis
// device #2" is listed.
TEST_F(NetworkAdapters, ListsEnabledAdaptersWhoseNameHoldsThePartInAnyCase)
{
    AddAdapter("rn0", Rndis);
    AddAdapter("rn1", "REMOTE ndis device #2");
    AddAdapter("rn2", Rndis + " #3", false);
    AddAdapter("ncm0", "UsbNcm Host Device");
    AddAdapter("plain0", "");

    // Two adapters of the kind: both names, so that the caller can say which to switch off.
    EXPECT_EQ(Enum("Remote NDIS"), (TStrings{Rndis, "REMOTE ndis device #2"}));
    EXPECT_EQ(Enum("usbncm"), (TStrings{"UsbNcm Host Device"}));
    // Without an alias the name comes from the adapter's driver, read in the namespace.
    EXPECT_EQ(Enum("plain0"), (TStrings{"veth (plain0)"}));
    EXPECT_EQ(Enum("no such adapter"), TStrings{});
}

TEST_F(NetworkAdapters, UnusualNamesNeitherCrashNorConfuseMatching)
{
    // Quotes, a backslash and "$(true)" would change meaning in a shell command; the name must
    // come back exactly as given.
    const std::string quoted = "\"UsbNcm\" 'quoted' \\ $(true)";
    // The two stray names differ only in their second byte, \xfe against \xfd, and neither is
    // valid UTF-8.
    const std::string stray = "UsbNcm \xff\xfe\xd0 stray";
    const std::string strayTwin = "UsbNcm \xff\xfd\xd0 stray";
    // 249 + 6 gives 255 bytes, the longest alias, with the matched part at its very end.
    const std::string longest = std::string(249, 'x') + "UsbNcm"; // the kernel keeps 255 bytes at most
    const std::string russian = "Адаптер ЁЛКА UsbNcm";
    AddAdapter("u0", quoted);
    AddAdapter("u1", stray);
    AddAdapter("u2", strayTwin);
    AddAdapter("u3", longest);
    AddAdapter("u4", russian);

    AddAdapter("t0", "UsbNcm twin");
    AddAdapter("t1", "UsbNcm twin");

    // Bytes that are not text are shown as U+FFFD; names that differ only in them are told apart
    // by their interface names, like any pair that shares a name.
    const std::string strayShown = "UsbNcm \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD stray";
    // The quoted, long and Cyrillic names are each unique, so they get no interface suffix.
    EXPECT_EQ(Enum("USBNCM"), (TStrings{quoted, strayShown + " (u1)", strayShown + " (u2)", longest, russian,
                                        "UsbNcm twin (t0)", "UsbNcm twin (t1)"}));
    EXPECT_EQ(Enum("адаптер ёлка"), TStrings{russian});

    // Names that differ only in bytes that are not text still pick exactly their own adapter.
    EXPECT_EQ(Enable(strayShown + " (u1)", "10.9.0.1").first, AdapterSuccess);
    EXPECT_EQ(AddressesOf("u1"), TStrings{"10.9.0.1/24"});
    EXPECT_EQ(AddressesOf("u2"), TStrings{});
    EXPECT_EQ(Enable(quoted, "10.9.1.1").first, AdapterSuccess);
    EXPECT_EQ(AddressesOf("u0"), TStrings{"10.9.1.1/24"});
    // Adapters that share an alias are told apart by their interface names.
    EXPECT_EQ(Enable("UsbNcm twin (t1)", "10.9.2.1").first, AdapterSuccess);
    EXPECT_EQ(AddressesOf("t1"), TStrings{"10.9.2.1/24"});
    EXPECT_EQ(AddressesOf("t0"), TStrings{});
}

// The adapter starts down with three addresses, two in one subnet; setting the static address must
// remove all three, add one with its broadcast and bring the link up.
TEST_F(NetworkAdapters, StaticAddressReplacesTheOldOnesAndBringsTheAdapterUp)
{
    AddAdapter("rn0", Rndis, false);
    Ip({"addr", "add", "192.168.137.9/24", "dev", "rn0"});
    Ip({"addr", "add", "192.168.137.10/24", "dev", "rn0"}); // a secondary of the same subnet
    Ip({"addr", "add", "10.2.2.2/16", "dev", "rn0"});

    const auto [code, text] = Enable(Rndis, "192.168.137.1");
    EXPECT_EQ(code, AdapterSuccess);
    EXPECT_EQ(text, "Successful completion, no reboot required");
    EXPECT_EQ(AddressesOf("rn0"), TStrings{"192.168.137.1/24"});
    EXPECT_NE(FNs->Exec({"ip", "-4", "-o", "addr", "show", "dev", "rn0"}).second.find("brd 192.168.137.255"),
              std::string::npos);
    EXPECT_TRUE(IsUp("rn0"));

    // Again, as a repeated setup does: still one address.
    EXPECT_EQ(SetStaticMessage(Rndis, "192.168.137.1"), "");
    EXPECT_EQ(AddressesOf("rn0"), TStrings{"192.168.137.1/24"});
}

TEST_F(NetworkAdapters, AnAddressOfAnotherAdapterIsAConflict)
{
    AddAdapter("rn0", Rndis);
    AddAdapter("lan0", "Wired");
    Ip({"addr", "add", "10.1.1.1/24", "dev", "rn0"});
    Ip({"addr", "add", "192.168.137.5/24", "dev", "lan0"});

    const auto [code, text] = Enable(Rndis, "192.168.137.5");
    EXPECT_EQ(code, AdapterIPConflict);
    EXPECT_EQ(text, ConflictText);
    // The raised message is the code in decimal, a comma and the text: 0x80071392 is 2147947410.
    EXPECT_EQ(SetStaticMessage(Rndis, "192.168.137.5"), "2147947410, " + ConflictText);
    EXPECT_EQ(AddressesOf("rn0"), TStrings{"10.1.1.1/24"});
    EXPECT_EQ(AddressesOf("lan0"), TStrings{"192.168.137.5/24"});
}

// Unlike the listing, which matches a part in any case, configuring needs the whole name exactly;
// an empty name finds nothing either, and rn0 is left without an address.
TEST_F(NetworkAdapters, NoAdapterOfTheNameIsAFailure)
{
    AddAdapter("rn0", Rndis);
    const auto [code, text] = Enable("UsbNcm Host Device", "192.168.137.1");
    EXPECT_EQ(code, AdapterNotFound);
    EXPECT_EQ(text, "Path, file, or object not found");
    EXPECT_EQ(SetStaticMessage("", "192.168.137.1"), "94, Path, file, or object not found");
    EXPECT_EQ(SetStaticMessage("remote ndis based internet sharing device", "192.168.137.1"),
              "94, Path, file, or object not found")
        << "the name is matched exactly, as listed";
    EXPECT_EQ(AddressesOf("rn0"), TStrings{});
}

TEST_F(NetworkAdapters, ABadAddressOrMaskChangesNothing)
{
    AddAdapter("rn0", Rndis);
    Ip({"addr", "add", "10.1.1.1/24", "dev", "rn0"});
    struct TCase {
        std::string Address, Mask;
        std::uint32_t Code;
    };
    const std::vector<TCase> cases{
        {"192.168.137", "255.255.255.0", AdapterInvalidIPAddress},
        {"192.168.137.256", "255.255.255.0", AdapterInvalidIPAddress},
        {" 192.168.137.1", "255.255.255.0", AdapterInvalidIPAddress},
        {"", "255.255.255.0", AdapterInvalidIPAddress},
        {"0.0.0.0", "255.255.255.0", AdapterInvalidIPAddress},
        {"127.0.0.2", "255.255.255.0", AdapterInvalidIPAddress},
        {"224.0.0.1", "255.255.255.0", AdapterInvalidIPAddress},
        {"192.168.137.1", "255.0.255.0", AdapterInvalidSubnetMask},
        {"192.168.137.1", "0.0.0.0", AdapterInvalidSubnetMask},
        {"192.168.137.1", "24", AdapterInvalidSubnetMask},
    };
    for (const auto& c : cases) {
        const auto [code, text] = Enable(Rndis, c.Address, c.Mask);
        EXPECT_EQ(code, c.Code) << c.Address << " " << c.Mask;
        EXPECT_EQ(text, AdapterResultText(c.Code));
    }
    EXPECT_EQ(AddressesOf("rn0"), TStrings{"10.1.1.1/24"});
}

TEST_F(NetworkAdapters, WithoutNetAdminTheFailureSaysAccessDenied)
{
    AddAdapter("rn0", Rndis);
    // ncm0 is down and has no address, so the denial must come even when there is nothing to
    // remove, and the adapter must stay down.
    AddAdapter("ncm0", "UsbNcm Host Device", false);
    Ip({"addr", "add", "10.1.1.1/24", "dev", "rn0"});

    TStrings listed;
    std::pair<std::uint32_t, std::string> withAddress, bare;
    std::string message;
    // Every call sits in this one lambda after DropNetAdminOfThisThread, since the drop holds only
    // for the thread that made it.
    FNs->Run([&] {
        DropNetAdminOfThisThread();
        EnumEnabledAdapters("Remote NDIS", listed);
        withAddress.first = EnableStaticAddress(Rndis, "192.168.137.1", "255.255.255.0", withAddress.second);
        bare.first = EnableStaticAddress("UsbNcm Host Device", "192.168.137.1", "255.255.255.0", bare.second);
        try {
            SetAdapterStaticIP(Rndis, "192.168.137.1", "255.255.255.0");
        } catch (const EOrvaneError& E) {
            message = E.what();
        }
    });
    EXPECT_EQ(listed, TStrings{Rndis}) << "listing needs no rights";
    EXPECT_EQ(withAddress, std::make_pair(AdapterAccessDenied, std::string("Access denied")));
    EXPECT_EQ(bare, std::make_pair(AdapterAccessDenied, std::string("Access denied")));
    EXPECT_EQ(message, "91, Access denied");
    EXPECT_EQ(AddressesOf("rn0"), TStrings{"10.1.1.1/24"});
    EXPECT_EQ(AddressesOf("ncm0"), TStrings{});
    EXPECT_FALSE(IsUp("ncm0"));
}

TEST_F(NetworkAdapters, TheProposedAddressIsTheFirstFreeOne)
{
    TStrings local{"left over"};
    std::string proposal;
    FNs->Run([&] {
        GetLocalAddresses(local);
        proposal = DefaultAdapterAddress();
    });
    EXPECT_EQ(local, TStrings{}) << "loopback is left out";
    EXPECT_EQ(proposal, "192.168.137.1");

    AddAdapter("a0", "");
    AddAdapter("a1", "", false);
    Ip({"addr", "add", "192.168.137.1/24", "dev", "a0"});
    Ip({"addr", "add", "192.168.137.2/24", "dev", "a0"});
    // a1 is down, yet its address is still reported as local.
    Ip({"addr", "add", "10.0.0.1/8", "dev", "a1"});
    FNs->Run([&] {
        GetLocalAddresses(local);
        proposal = DefaultAdapterAddress();
    });
    EXPECT_EQ(local, (TStrings{"192.168.137.1", "192.168.137.2", "10.0.0.1"}));
    // .1 and .2 are taken on a0, so .3 is the first free candidate.
    EXPECT_EQ(proposal, "192.168.137.3");

    // Every candidate taken: the last one is still proposed.
    const TTempFolder folder;
    // One "ip -batch" file adds the 253 addresses .3 to .255 in a single process instead of 253
    // runs.
    const std::string batch = folder.Path() + "/addresses";
    {
        std::ofstream out(batch);
        for (int host = 3; host <= 255; ++host)
            out << "addr add 192.168.137." << host << "/32 dev a1\n";
    }
    Ip({"-batch", batch});
    FNs->Run([&] { proposal = DefaultAdapterAddress(); });
    EXPECT_EQ(proposal, "192.168.137.255");
}
