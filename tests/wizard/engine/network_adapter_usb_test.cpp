// The adapter routines against the USB network of kkt-emulator: a register rebooted into RNDIS
// appears on the PC (a network namespace of the test's own) as one "Remote NDIS" adapter, and once
// that adapter has the gateway address the register answers on its new address.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "EmulatorProcess.h"
#include "RegisterPeers.h"
#include "TestNetns.h"
#include "engine/NetworkAdapterHelper.h"

namespace {

using TStrings = std::vector<std::string>;

constexpr auto AdapterWait = std::chrono::seconds(30);
constexpr auto PollStep = std::chrono::milliseconds(20);

TEST(NetworkAdaptersUsb, TheRegistersRndisAdapterIsFoundOnceAndTakesTheGatewayAddress)
{
    if (!RunningAsRoot())
        GTEST_SKIP() << "needs root: network namespaces and veth pairs";
    const TTestNetns lan; // the register's Ethernet, where it is set up
    const TTestNetns pc;
    TEmulatorProcess emulator({"--family", "w", "--reboot-time", "150", "--usb-netns", pc.Path()}, lan.Path());

    lan.Run([&] {
        TDriverSession session;
        session.UseTcp("127.0.0.1", emulator.Port());
        // Table 16 row 2 (USB network): 192.168.137.111/24, gateway 192.168.137.1; table 21: port
        // 7778, RNDIS.
        const std::vector<std::pair<int, int>> network{{3, 192},  {4, 168}, {5, 137}, {6, 111}, {11, 255}, {12, 255},
                                                       {13, 255}, {14, 0},  {7, 192}, {8, 168}, {9, 137},  {10, 1}};
        for (const auto& [field, value] : network)
            ASSERT_EQ(session.Write(16, 2, field, value), 0) << field;
        ASSERT_EQ(session.Write(21, 1, 4, 7778), 0);
        ASSERT_EQ(session.Write(21, 1, 9, 2), 0);
        ASSERT_EQ(session.Driver().RebootKKT(), 0);
    });

    TStrings adapters;
    pc.Run([&] {
        for (const auto deadline = std::chrono::steady_clock::now() + AdapterWait;
             adapters.empty() && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(PollStep))
            EnumEnabledAdapters("Remote NDIS", adapters);
    });
    ASSERT_EQ(adapters, TStrings{"Remote NDIS based Internet Sharing Device"});

    pc.Run([&] {
        ASSERT_NO_THROW(SetAdapterStaticIP(adapters.front(), "192.168.137.1", "255.255.255.0"));
        EXPECT_EQ(DefaultAdapterAddress(), "192.168.137.2");
        TDriverSession session;
        session.UseTcp("192.168.137.111", 7778);
        EXPECT_TRUE(session.Answers());
    });
}

} // namespace
