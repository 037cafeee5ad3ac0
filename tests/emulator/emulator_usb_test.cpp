// kkt-emulator's USB network in network namespaces the test makes: the emulator runs in one (its
// Ethernet side), the PC is another; after a reboot into RNDIS or NCM the PC sees an adapter of a
// recognisable name and, once it has the gateway address, reaches the register through it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

#include "EmulatorProcess.h"
#include "RegisterPeers.h"
#include "TestNetns.h"
#include "kktlink/LinkProtocol.h"
#include "platform/FileDescriptor.h"

namespace {

using TValue = std::variant<std::int32_t, std::string>;

// Name of the adapter looked for in the PC's namespace.
constexpr const char* Adapter = "kktusb0";
// Alias texts: WaitForAdapter's output must contain "alias " followed by one of these.
const std::string Rndis = "Remote NDIS based Internet Sharing Device";
const std::string Ncm = "UsbNcm Host Device";

// Row is the row of table 16 that gets the wizard's address settings. Selector holds the table 21
// writes made after 21.1.3 and 21.1.4. Alias is the adapter's expected alias, and it is empty when
// no adapter is expected.
struct TSetup {
    const char* Name;
    std::string Family;
    int Row;                                      // of table 16
    std::vector<std::pair<int, TValue>> Selector; // table 21 fields
    std::string Alias;
};

// GetECRStatus over a plain TCP connection made in the calling thread's namespace.
std::optional<std::int32_t> RawStatus(const std::string& AAddress, std::uint16_t APort)
{
    // The descriptor is owned by TFileDescriptor for the function's scope.
    const platform::TFileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int fd = socket.Get();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(APort);
    ::inet_pton(AF_INET, AAddress.c_str(), &addr.sin_addr);
    // The three-second receive timeout makes recv fail when nothing comes, which ends the loop
    // below.
    timeval tv{3, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    std::optional<std::int32_t> result;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
        // Request number 1 with password 30, the password the model tests also use.
        const auto request = kktlink::EncodeFrame(kktlink::MakeRequest(1, kktlink::TCommand::cmGetECRStatus, 30, {}));
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        kktlink::TFrameDecoder decoder;
        std::uint8_t buffer[512];
        // Reads until a whole frame decodes or recv returns 0 or an error. Partial frames build up
        // in the decoder. The result stays empty when connect fails or no full frame arrives.
        for (ssize_t n; !result && (n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0;) {
            decoder.Feed(buffer, static_cast<std::size_t>(n));
            if (auto frame = decoder.Next())
                result = frame->Result();
        }
    }
    return result;
}

// Skips unless root. FLan is the emulator's namespace and FPc is the PC's. The announcement
// listener is made inside FPc through Run, so its socket belongs to the PC's namespace and hears
// what reaches the PC.
class EmulatorUsbNetwork : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!RunningAsRoot())
            GTEST_SKIP() << "needs root: network namespaces and veth pairs";
        FLan = std::make_unique<TTestNetns>();
        FPc = std::make_unique<TTestNetns>();
        FPc->Run([&] { FAnnouncements = std::make_unique<TAnnouncementListener>("0.0.0.0"); });
    }

    void Start(const std::string& AFamily)
    {
        FEmulator = std::make_unique<TEmulatorProcess>(
            std::vector<std::string>{"--family", AFamily, "--reboot-time", "150", "--usb-netns", FPc->Path(),
                                     "--announce-to", "192.168.137.255", "--announce-port",
                                     std::to_string(FAnnouncements->Port()), "--announce-interval", "20"},
            FLan->Path());
        FEthernetPort = FEmulator->Port();
    }

    // Writes the wizard's settings of a USB network through the register's Ethernet (inside the
    // emulator's namespace) and reboots it; port 7778 goes for every link of the register.
    void SetUpUsbAndReboot(const TSetup& ASetup)
    {
        FLan->Run([&] {
            TDriverSession session;
            session.UseTcp("127.0.0.1", FEthernetPort);
            std::vector<std::pair<int, TValue>> row{{1, 1},    {19, 1},   {24, 1080}, {3, 192},  {4, 168},
                                                    {5, 137},  {6, 111},  {11, 255},  {12, 255}, {13, 255},
                                                    {14, 0},   {7, 192},  {8, 168},   {9, 137},  {10, 1},
                                                    {20, 192}, {21, 168}, {22, 137},  {23, 1}};
            for (const auto& [field, value] : row)
                ASSERT_EQ(session.Write(16, ASetup.Row, field, value), 0) << field;
            ASSERT_EQ(session.Write(21, 1, 3, 1), 0);
            ASSERT_EQ(session.Write(21, 1, 4, 7778), 0);
            for (const auto& [field, value] : ASetup.Selector)
                ASSERT_EQ(session.Write(21, 1, field, value), 0) << field;
            ASSERT_EQ(session.Driver().RebootKKT(), 0);
        });
        // From here on, EthernetAnswers goes to 7778 as well.
        FEthernetPort = 7778;
    }

    // The PC's adapter as `ip link` shows it, once it is there and up; empty when it never comes.
    std::string WaitForAdapter()
    {
        // At most 300 tries 10 ms apart, about three seconds.
        for (int i = 0; i < 300; ++i) {
            const auto [code, text] = FPc->Exec({"ip", "link", "show", "dev", Adapter});
            if (code == 0 && text.find(",UP") != std::string::npos)
                return text;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }

    // ip link show exits with 0 only when the device exists.
    bool AdapterPresent() { return FPc->Exec({"ip", "link", "show", "dev", Adapter}).first == 0; }

    bool EthernetAnswers()
    {
        bool answers = false;
        FLan->Run([&] {
            TDriverSession session;
            session.UseTcp("127.0.0.1", FEthernetPort);
            answers = session.Answers();
        });
        return answers;
    }

    std::unique_ptr<TTestNetns> FLan; // the emulator's own namespace: its Ethernet
    std::unique_ptr<TTestNetns> FPc;  // the PC the register is plugged into
    std::unique_ptr<TAnnouncementListener> FAnnouncements;
    std::unique_ptr<TEmulatorProcess> FEmulator;
    std::uint16_t FEthernetPort = 0;
};

} // namespace

TEST_F(EmulatorUsbNetwork, ThePcReachesTheRegisterThroughItsUsbAdapter)
{
    const std::vector<TSetup> setups{
        {"W, RNDIS", "w", 2, {{9, 2}}, Rndis},
        {"MH, NCM", "mh", 1, {{1, 0}}, Ncm},
        {"NXP, RNDIS", "nxp", 1, {{1, 0}, {2, 1}, {6, 0}, {9, 1}}, Rndis},
    };
    for (const auto& setup : setups) {
        SCOPED_TRACE(setup.Name);
        Start(setup.Family);
        EXPECT_FALSE(AdapterPresent()) << "no USB network before the reboot";
        SetUpUsbAndReboot(setup);

        const auto adapter = WaitForAdapter();
        ASSERT_FALSE(adapter.empty()) << "no adapter " << Adapter << " on the PC";
        EXPECT_NE(adapter.find("alias " + setup.Alias), std::string::npos) << adapter;

        // The wizard gives the adapter the gateway address; the register is then on 7778.
        ASSERT_EQ(FPc->Exec({"ip", "addr", "add", "192.168.137.1/24", "brd", "+", "dev", Adapter}).first, 0);
        FPc->Run([&] {
            TDriverSession driver;
            driver.UseTcp("192.168.137.111", 7778);
            EXPECT_TRUE(driver.Answers());
            ASSERT_EQ(driver.Driver().ReadSerialNumber(), 0);
            EXPECT_FALSE(driver.Driver().SerialNumber().empty());
            EXPECT_EQ(RawStatus("192.168.137.111", 7778), 0);
        });
        // The serial is read from the register itself inside FPc, so the expected text holds
        // whatever serial this family has.
        EXPECT_TRUE(FAnnouncements->Receives("SN:" +
                                             [&] {
                                                 std::string serial;
                                                 FPc->Run([&] {
                                                     TDriverSession driver;
                                                     driver.UseTcp("192.168.137.111", 7778);
                                                     driver.Driver().ReadSerialNumber();
                                                     serial = driver.Driver().SerialNumber();
                                                 });
                                                 return serial;
                                             }() +
                                             ";IP:192.168.137.111; port:7778"))
            << FAnnouncements->Last();

        // Stopped in every iteration, because the next Start replaces FEmulator.
        EXPECT_EQ(FEmulator->Stop(), 0);
        EXPECT_FALSE(AdapterPresent()) << "the emulator takes its adapter away when it ends";
    }
}

// One emulator is rebooted three times: into RNDIS, then into NCM, then into Ethernet only. The
// NCM adapter must have no IPv4 address although the RNDIS one was given one. Ethernet only must
// leave no adapter, while Ethernet still answers on 7778.
TEST_F(EmulatorUsbNetwork, EachRebootBringsTheAdapterOfTheNewTables)
{
    Start("w");
    SetUpUsbAndReboot({"RNDIS", "w", 2, {{9, 2}}, Rndis});
    ASSERT_NE(WaitForAdapter().find("alias " + Rndis), std::string::npos);
    ASSERT_EQ(FPc->Exec({"ip", "addr", "add", "192.168.137.1/24", "dev", Adapter}).first, 0);

    SetUpUsbAndReboot({"NCM", "w", 2, {{9, 1}}, Ncm});
    ASSERT_TRUE(EthernetAnswers());
    const auto adapter = WaitForAdapter();
    EXPECT_NE(adapter.find("alias " + Ncm), std::string::npos) << adapter;
    // Empty output from "ip -4 addr show" means the device has no IPv4 address.
    EXPECT_EQ(FPc->Exec({"ip", "-4", "addr", "show", "dev", Adapter}).second, "")
        << "a new adapter: the PC has to give it its address again";

    SetUpUsbAndReboot({"Ethernet only", "w", 2, {{9, 0}}, ""});
    ASSERT_TRUE(EthernetAnswers());
    EXPECT_FALSE(AdapterPresent());
}

TEST_F(EmulatorUsbNetwork, AKilledEmulatorLeavesNoAdapterBehind)
{
    Start("w");
    SetUpUsbAndReboot({"RNDIS", "w", 2, {{9, 2}}, Rndis});
    ASSERT_FALSE(WaitForAdapter().empty());
    // SIGKILL gives the emulator no chance to clean up. The loop below waits up to 500 tries 10 ms
    // apart, five seconds in all.
    FEmulator->Stop(SIGKILL);
    // Its namespace goes with the process, and the pair with it, as soon as the kernel gets to it.
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
        gone = !AdapterPresent();
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
}

TEST_F(EmulatorUsbNetwork, ALeftoverAdapterIsRemovedAtStartAndAnyOtherInterfaceLeftAlone)
{
    // Made by the test as a veth pair, with the alias of an RNDIS adapter.
    ASSERT_EQ(FPc->Exec({"ip", "link", "add", Adapter, "type", "veth", "peer", "name", "stale0"}).first, 0);
    ASSERT_EQ(FPc->Exec({"ip", "link", "set", Adapter, "alias", Rndis}).first, 0);
    Start("w");
    // Start alone must remove an adapter with this name that carries the RNDIS alias.
    EXPECT_FALSE(AdapterPresent()) << "the adapter of a killed run is gone";
    FEmulator.reset();

    // Not ours (no alias of ours): it stays, and the register runs on without its USB network.
    ASSERT_EQ(FPc->Exec({"ip", "link", "add", Adapter, "type", "veth", "peer", "name", "other0"}).first, 0);
    Start("w");
    SetUpUsbAndReboot({"RNDIS", "w", 2, {{9, 2}}, Rndis});
    EXPECT_TRUE(EthernetAnswers());
    const auto [code, other] = FPc->Exec({"ip", "link", "show", "dev", Adapter});
    EXPECT_EQ(code, 0);
    // The interface keeps its lack of an alias, so the emulator did not take it over.
    EXPECT_EQ(other.find("alias"), std::string::npos) << other;
    EXPECT_TRUE(FEmulator->Alive());
}
