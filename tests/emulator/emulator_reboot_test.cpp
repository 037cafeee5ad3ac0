// kkt-emulator as a process: after RebootKKT it comes back on the link its tables select and
// announces itself there; the faults of its network and of its control file reach the driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "EmulatorProcess.h"
#include "RegisterPeers.h"

namespace {

using TValue = std::variant<std::int32_t, std::string>;

// One table write as WriteAll sends it: the table, row and field it goes to, and a value that is
// either an integer or a string.
struct TWrite {
    // A constructor of its own: clang 14 cannot emplace an aggregate.
    TWrite(int ATable, int ARow, int AField, TValue AValue)
        : Table(ATable), Row(ARow), Field(AField), Value(std::move(AValue))
    {
    }
    int Table, Row, Field;
    TValue Value;
};

std::vector<TWrite> AddressWrites(int ARow, const std::string& AAddress)
{
    std::vector<TWrite> writes;
    // Zeroed so that any octet sscanf does not fill still goes out as 0, and four writes are
    // always made.
    int octet[4] = {};
    std::sscanf(AAddress.c_str(), "%d.%d.%d.%d", &octet[0], &octet[1], &octet[2], &octet[3]);
    for (int i = 0; i < 4; ++i)
        writes.emplace_back(16, ARow, 3 + i, octet[i]);
    return writes;
}

// Joins two write lists and keeps their order. The order matters because WriteAll sends the writes
// in sequence, and callers append the port write last. The first list is taken by value and the
// result is built in that copy.
std::vector<TWrite> operator+(std::vector<TWrite> AFirst, const std::vector<TWrite>& ASecond)
{
    AFirst.insert(AFirst.end(), ASecond.begin(), ASecond.end());
    return AFirst;
}

// Serial number the emulator is expected to announce for a "--family" value. Every family other
// than "mh" and "unknown", including "w", falls through to the last one. That is also the serial
// the tests without "--family" expect in their announcements.
std::string SerialOf(const std::string& AFamily)
{
    if (AFamily == "mh")
        return "0020698765432";
    if (AFamily == "unknown")
        return "0030655555555";
    return "00001770100042";
}

// Sends the writes in order and needs result 0 from each. Because this helper returns void, a
// failed ASSERT returns only from the helper and the calling test runs on. The message names the
// field as table.row.field and adds the driver's own description of the result.
void WriteAll(TDriverSession& ASession, const std::vector<TWrite>& AWrites)
{
    for (const auto& w : AWrites)
        ASSERT_EQ(ASession.Write(w.Table, w.Row, w.Field, w.Value), 0)
            << w.Table << "." << w.Row << "." << w.Field << ": " << ASession.Driver().ResultCodeDescription();
}

// How long a driver waits where the register is not to answer, and where it is: a register that
// does not hear is silent however long one waits, and an answer may be slow on a busy machine.
constexpr std::int32_t SilenceMs = 150;
constexpr std::int32_t AnswerMs = 10000;

} // namespace

// One reboot scenario: the emulator's extra arguments, the table writes made before the reboot,
// and the address the register must answer and announce on afterwards.
struct TRebootCase {
    const char* Name;
    // Family name passed to the emulator's "--family" argument and to SerialOf.
    std::string Family;
    std::vector<std::string> Arguments;
    std::vector<TWrite> Writes; // table 21 field 4 is written last with the case's port
    std::string Address;        // where the register comes back
};

TEST(EmulatorReboot, ComesBackWhereItsTablesSayAndAnnouncesItself)
{
    const std::string ssid = "Касса";
    const std::vector<TRebootCase> cases{
        {"W, Ethernet with a static address",
         "w",
         {},
         std::vector<TWrite>{{16, 1, 1, 1}} + AddressWrites(1, "127.0.0.2"),
         "127.0.0.2"},
        {"unknown register, Ethernet by DHCP",
         "unknown",
         {"--dhcp-address", "127.0.0.3"},
         {{16, 1, 1, 0}},
         "127.0.0.3"},
        {"MH, Ethernet", "mh", {}, std::vector<TWrite>{{21, 1, 1, 5}} + AddressWrites(1, "127.0.0.4"), "127.0.0.4"},
        {"W, Wi-Fi client with a static address",
         "w",
         {"--wifi-connect-time", "100"},
         std::vector<TWrite>{{21, 1, 6, 1}, {21, 1, 7, ssid}, {21, 1, 8, std::string("пароль")}, {16, 3, 1, 1}} +
             AddressWrites(3, "127.0.0.5"),
         "127.0.0.5"},
        {"W, Wi-Fi client by DHCP",
         "w",
         {"--wifi-connect-time", "100", "--wifi-address-time", "100", "--wifi-address", "127.0.0.6"},
         {{21, 1, 6, 2}, {21, 1, 7, ssid}, {16, 3, 1, 0}},
         "127.0.0.6"},
        {"W, Wi-Fi access point",
         "w",
         {"--wifi-ap-address", "127.0.0.7"},
         {{21, 1, 6, 3}, {21, 1, 7, ssid}},
         "127.0.0.7"},
    };
    // Each case gets its own listener, emulator and sessions, so tables written in one case never
    // reach the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TAnnouncementListener announcements;
        auto arguments = c.Arguments;
        // The common arguments go after the case's own. A 200 ms reboot and a 20 ms announce
        // interval keep each case short.
        arguments.insert(arguments.end(),
                         {"--family", c.Family, "--reboot-time", "200", "--announce-to", "127.0.0.1", "--announce-port",
                          std::to_string(announcements.Port()), "--announce-interval", "20"});
        TEmulatorProcess emulator(arguments);
        // Before any write, the register announces its starting link: loopback and the port the
        // emulator chose.
        EXPECT_TRUE(announcements.Receives("SN:" + SerialOf(c.Family) +
                                           ";IP:127.0.0.1; port:" + std::to_string(emulator.Port())));

        TDriverSession session;
        session.UseTcp("127.0.0.1", emulator.Port());
        // A TCP port free on loopback right now. It goes into 21.1.4 as the last write, so the
        // register comes back on a port that differs from its first one.
        const auto port = FreePort(TPortKind::pkTcp, "127.0.0.1");
        WriteAll(session, c.Writes + std::vector<TWrite>{{21, 1, 4, port}});
        // A result of 0 only says the register took the command. Whether it came back is checked
        // through the new link below.
        ASSERT_EQ(session.Driver().RebootKKT(), 0);

        // A second session, because the first one still points at the address and port from before
        // the reboot.
        TDriverSession there;
        there.UseTcp(c.Address, port);
        EXPECT_TRUE(there.Answers()) << "on " << c.Address << ":" << port;
        EXPECT_TRUE(
            announcements.Receives("SN:" + SerialOf(c.Family) + ";IP:" + c.Address + "; port:" + std::to_string(port)))
            << announcements.Last();
        session.Driver().Disconnect();
        // -3 is what the tests expect from a link that nothing listens on any more (the Wi-Fi link
        // held back by a fault gives the same).
        EXPECT_EQ(session.Status(), -3) << "the link of the factory tables is gone";
        // The reboot happens inside the emulator process; the process itself is never restarted.
        EXPECT_TRUE(emulator.Alive());
    }
}

// The emulator is given the Wi-Fi network and password that the written tables name, so joining
// succeeds. The test follows the order the wizard uses over the factory link. First 21.1.5 must
// move from 1 to 2 with no other value on the way, then 16.3.2 must reach 10, then row 3 must hold
// the "--wifi-address" octets. Finally the Wi-Fi address itself must answer.
TEST(EmulatorReboot, AWifiClientIsWatchedTheWizardsWayOverTheLinkItWasFoundOn)
{
    TEmulatorProcess emulator({"--reboot-time", "100", "--wifi-connect-time", "150", "--wifi-address-time", "150",
                               "--wifi-address", "127.0.0.6", "--wifi-network", "Касса", "--wifi-password", "secret"});
    TDriverSession session;
    session.UseTcp("127.0.0.1", emulator.Port());
    // Read before any write: the factory state of the Wi-Fi field.
    ASSERT_EQ(session.ReadInteger(21, 1, 5), 1) << "a module, not joined";
    WriteAll(session,
             {{21, 1, 6, 1}, {21, 1, 7, std::string("Касса")}, {21, 1, 8, std::string("secret")}, {16, 3, 1, 0}});
    ASSERT_EQ(session.Driver().RebootKKT(), 0);

    // Ethernet stays on a W register; the wizard polls field 5, then the address state.
    ASSERT_TRUE(session.Answers());
    // A ten-second bound on the poll below. The loop ends either on 2 or at the deadline, and the
    // ASSERT after it tells the two apart.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::optional<std::int32_t> state;
    // state starts empty and an empty optional never equals 2, so the loop always reads at least
    // once.
    while (state != 2 && std::chrono::steady_clock::now() < deadline) {
        state = session.ReadInteger(21, 1, 5);
        // Any other value, including a failed read (shown as -1), stops the test at once.
        ASSERT_TRUE(state == 1 || state == 2) << state.value_or(-1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(state, 2);
    // WaitForField returns the last value it saw, so the comparison shows what the field held if
    // it never reached 10.
    ASSERT_EQ(session.WaitForField(16, 3, 2, 10), 10);
    std::vector<std::int32_t> octets;
    // Fields 3 to 6 of row 3, the same layout AddressWrites fills. value_or(-1) marks a failed
    // read.
    for (int field = 3; field <= 6; ++field)
        octets.push_back(session.ReadInteger(16, 3, field).value_or(-1));
    EXPECT_EQ(octets, (std::vector<std::int32_t>{127, 0, 0, 6}));

    TDriverSession wifi;
    // The Wi-Fi link listens on the same port as the factory link.
    wifi.UseTcp("127.0.0.6", emulator.Port());
    EXPECT_TRUE(wifi.Answers());
}

// Field names the table, row and field to wait on and carries the wanted value. That value must be
// an int32, because the test reads it with std::get, which throws otherwise.
struct TListenerOrderCase {
    const char* Name;
    std::vector<std::string> Arguments;
    std::vector<TWrite> Writes;
    TWrite Field; // the field that says the Wi-Fi link is there, with the value that says so
    std::string Address;
};

// Each case reboots three times on one emulator. After each reboot it waits up to ten seconds for
// the case's field to reach its value. It then opens the Wi-Fi address just once, with a
// ten-second timeout, and needs status 0 on that single try. So the field may only show the value
// once the listener already accepts connections.
TEST(EmulatorReboot, AFieldSaysTheWifiLinkIsThereOnlyOnceItTakesConnections)
{
    // Joining and DHCP take times out of step with any poll of the emulator's own; the field is
    // read as fast as the link allows, and the Wi-Fi link tried once, at once.
    constexpr int Rounds = 3;
    const std::string ssid = "Касса";
    const std::vector<TListenerOrderCase> cases{
        {"by DHCP: the address state",
         {"--wifi-connect-time", "130", "--wifi-address-time", "110", "--wifi-address", "127.0.0.14"},
         {{21, 1, 6, 2}, {21, 1, 7, ssid}, {16, 3, 1, 0}},
         {16, 3, 2, 10},
         "127.0.0.14"},
        {"static: the Wi-Fi state",
         {"--wifi-connect-time", "230"},
         std::vector<TWrite>{{21, 1, 6, 2}, {21, 1, 7, ssid}, {16, 3, 1, 1}} + AddressWrites(3, "127.0.0.15"),
         {21, 1, 5, 2},
         "127.0.0.15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto arguments = c.Arguments;
        // Every case reboots in 100 ms; its own joining and DHCP times differ from this.
        arguments.insert(arguments.end(), {"--reboot-time", "100"});
        TEmulatorProcess emulator(arguments);
        TDriverSession session;
        session.UseTcp("127.0.0.1", emulator.Port());
        WriteAll(session, c.Writes);
        // The wanted value is fixed for all rounds.
        const auto wanted = std::get<std::int32_t>(c.Field.Value);
        for (int round = 1; round <= Rounds; ++round) {
            SCOPED_TRACE(round);
            ASSERT_EQ(session.Driver().RebootKKT(), 0);
            ASSERT_TRUE(session.Answers());
            ASSERT_EQ(session.WaitForField(c.Field.Table, c.Field.Row, c.Field.Field, wanted, std::chrono::seconds(10)),
                      wanted);
            TDriverSession wifi;
            // The timeout is set before UseTcp, so the single connection attempt below gets the
            // whole ten seconds.
            wifi.Driver().SetTimeout(10000);
            wifi.UseTcp(c.Address, emulator.Port());
            // A single Status call with no retry: one miss fails the round.
            EXPECT_EQ(wifi.Status(), 0) << wifi.Driver().ResultCodeDescription();
        }
    }
}

TEST(EmulatorReboot, EveryLinkBesideAnEthernetOnEveryAddressListensAndIsAnnounced)
{
    // The factory Ethernet on 0.0.0.0 stays on a W register; the Wi-Fi link shares its port.
    const std::vector<std::pair<const char*, std::vector<std::string>>> modes{
        {"Wi-Fi client", {"--wifi-address", "127.0.0.11"}},
        {"Wi-Fi access point", {"--wifi-ap-address", "127.0.0.11"}},
    };
    for (const auto& [name, arguments] : modes) {
        SCOPED_TRACE(name);
        TAnnouncementListener announcements;
        auto all = arguments;
        all.insert(all.end(), {"--address", "0.0.0.0", "--reboot-time", "100", "--wifi-connect-time", "0",
                               "--wifi-address-time", "0", "--announce-to", "127.0.0.1", "--announce-port",
                               std::to_string(announcements.Port()), "--announce-interval", "20"});
        TEmulatorProcess emulator(all);
        const auto port = std::to_string(emulator.Port());
        TDriverSession session;
        session.UseTcp("127.0.0.1", emulator.Port());
        // Chosen by the mode's name: 2 for the client and 3 for the access point, then written
        // into 21.1.6.
        const std::int32_t mode = std::string(name) == "Wi-Fi client" ? 2 : 3;
        WriteAll(session, {{21, 1, 6, mode}, {21, 1, 7, std::string("Касса")}, {16, 3, 1, 0}});
        ASSERT_EQ(session.Driver().RebootKKT(), 0);

        ASSERT_TRUE(session.Answers());
        TDriverSession wifi;
        wifi.UseTcp("127.0.0.11", emulator.Port());
        EXPECT_TRUE(wifi.Answers());
        EXPECT_TRUE(announcements.Receives("SN:00001770100042;IP:127.0.0.11; port:" + port)) << announcements.Last();
        EXPECT_TRUE(announcements.Receives("SN:00001770100042;IP:127.0.0.1; port:" + port)) << announcements.Last();
        // 16.3.2 is checked only for the client; the access point case does not read it.
        if (mode == 2) {
            EXPECT_EQ(session.ReadInteger(16, 3, 2), 10);
        }
    }
}

// Before the reboot, a listening socket held by the test takes the Wi-Fi address and the
// emulator's port. The register joins (21.1.5 is 2), but 16.3.2 must stay 0 while it cannot listen
// there. Once the socket is dropped, 16.3.2 must reach 10 and the address must answer.
TEST(EmulatorReboot, ALinkThatCannotListenIsNotReportedAsHavingItsAddress)
{
    TEmulatorProcess emulator({"--reboot-time", "100", "--wifi-connect-time", "0", "--wifi-address-time", "0",
                               "--wifi-address", "127.0.0.13"});
    // Someone else holds the Wi-Fi address's port.
    auto blocker = std::make_unique<TListeningSocket>("127.0.0.13", emulator.Port());
    TDriverSession session;
    session.UseTcp("127.0.0.1", emulator.Port());
    WriteAll(session, {{21, 1, 6, 2}, {21, 1, 7, std::string("Касса")}, {16, 3, 1, 0}});
    ASSERT_EQ(session.Driver().RebootKKT(), 0);
    ASSERT_TRUE(session.Answers());
    EXPECT_EQ(session.ReadInteger(21, 1, 5), 2) << "joined";
    EXPECT_EQ(session.ReadInteger(16, 3, 2), 0) << "but not listening on its address";

    // Destroying the blocker is expected to free the port; the register has to bind it on its own,
    // with no further command.
    blocker.reset();
    EXPECT_EQ(session.WaitForField(16, 3, 2, 10), 10) << "the register keeps trying";
    TDriverSession wifi;
    wifi.UseTcp("127.0.0.13", emulator.Port());
    EXPECT_TRUE(wifi.Answers());
}

// Each test gets a temporary folder, and VANTREL_SERIAL_DIR points at it for as long as the
// fixture lives. Members are built in declaration order, so FFolder exists before FSerialFolder
// reads its path.
class EmulatorRebootSerial : public ::testing::Test {
protected:
    TTempFolder FFolder;
    TEnvironmentVariable FSerialFolder{"VANTREL_SERIAL_DIR", FFolder.Path()};
};

// After writing 0 into 21.1.3 and rebooting, the register must answer on COM7 with baud code 2,
// which these tests pair with 9600. The TCP link must be gone, giving -3.
TEST_F(EmulatorRebootSerial, NetworkOffLeavesTheSerialLineOnly)
{
    TEmulatorProcess emulator({"--com", "7", "--baud", "9600", "--reboot-time", "150"});
    TDriverSession tcp;
    tcp.UseTcp("127.0.0.1", emulator.Port());
    WriteAll(tcp, {{21, 1, 3, 0}});
    ASSERT_EQ(tcp.Driver().RebootKKT(), 0);

    TDriverSession serial;
    serial.UseSerial(7, 2);
    EXPECT_TRUE(serial.Answers());
    tcp.Driver().Disconnect();
    EXPECT_EQ(tcp.Status(), -3);
}

TEST_F(EmulatorRebootSerial, ARegisterOnTheSerialLineComesBackOnTheNetwork)
{
    TAnnouncementListener announcements;
    TEmulatorProcess emulator({"--com", "7", "--baud", "115200", "--no-tcp", "--reboot-time", "150", "--announce-to",
                               "127.0.0.1", "--announce-port", std::to_string(announcements.Port()),
                               "--announce-interval", "20"});
    TDriverSession serial;
    serial.UseSerial(7, 6);
    const auto port = FreePort(TPortKind::pkTcp, "127.0.0.8");
    WriteAll(serial, std::vector<TWrite>{{21, 1, 3, 1}, {16, 1, 1, 1}} + AddressWrites(1, "127.0.0.8") +
                         std::vector<TWrite>{{21, 1, 4, port}});
    ASSERT_EQ(serial.Driver().RebootKKT(), 0);

    TDriverSession tcp;
    tcp.UseTcp("127.0.0.8", port);
    EXPECT_TRUE(tcp.Answers());
    EXPECT_TRUE(announcements.Receives("SN:00001770100042;IP:127.0.0.8; port:" + std::to_string(port)));
    EXPECT_TRUE(serial.Answers()) << "the serial line stays";
}

// With "--drop-after 1", the second command is swallowed. The first Status gives 0, the second
// gives -2 with the text checked below, and the third gives 0 again. The journal numbers the three
// commands 1 to 3, and the dropped one reads "result=none".
TEST_F(EmulatorRebootSerial, ADroppedSerialLineHangsUpAndTheNextOpenReachesTheRegister)
{
    TEmulatorProcess emulator({"--com", "7", "--baud", "115200", "--no-tcp", "--drop-after", "1"});
    TDriverSession serial;
    // Set before UseSerial, so the dropped command waits at most three seconds.
    serial.Driver().SetTimeout(3000);
    serial.UseSerial(7, 6);
    EXPECT_EQ(serial.Status(), 0);
    EXPECT_EQ(serial.Status(), -2);
    EXPECT_EQ(serial.Driver().ResultCodeDescription(), "Нет связи: соединение разорвано");
    EXPECT_EQ(serial.Status(), 0) << "the driver opens COM7 again";
    EXPECT_EQ(emulator.Journal(), (std::vector<std::string>{"1 GetECRStatus result=0", "2 GetECRStatus result=none",
                                                            "3 GetECRStatus result=0"}));
}

// The "--answer-speed" fault makes the register hear at its own speed but answer at another. The
// test pairs baud code 3 with 19200 and code 5 with 57600. Rewriting the fault while the emulator
// runs moves the answers, and an empty control text brings back the register's own 9600, which is
// code 2.
TEST_F(EmulatorRebootSerial, TheAnswerSpeedFaultMovesTheLineWhileItRuns)
{
    TEmulatorProcess emulator({"--com", "7", "--baud", "9600", "--answer-speed", "19200"});
    TDriverSession serial;
    // A line that hears nothing is silent however long one waits; an answer may take long on a
    // busy machine.
    auto status = [&serial](int ABaudCode, std::int32_t ATimeoutMs) {
        serial.UseSerial(7, ABaudCode);
        serial.Driver().SetTimeout(ATimeoutMs);
        return serial.Status();
    };
    // A short timeout only where silence is expected, so the failing tries stay quick.
    EXPECT_EQ(status(2, SilenceMs), -1) << "9600 is the register's own speed, but not the one it answers at";
    EXPECT_EQ(status(3, AnswerMs), 0);

    // Control text has the same option form as the command line.
    emulator.SetFaults("--answer-speed 57600\n");
    EXPECT_EQ(status(3, SilenceMs), -1);
    EXPECT_EQ(status(5, AnswerMs), 0);

    emulator.SetFaults("");
    EXPECT_EQ(status(2, AnswerMs), 0) << "without the fault, the register's own speed";
}

// One Wi-Fi fault, with the values expected in 21.1.5 (State) and 16.3.2 (Address) once the
// register is back.
struct TWifiFaultCase {
    const char* Name;
    std::vector<std::string> Faults;
    std::int32_t State;
    std::int32_t Address;
};

// With a Wi-Fi client written and no fault, the expected reads are 2 and 10. With no module they
// are 0 and 0. A client that never connects gives 1 and 0, and one that never gets an address
// gives 2 and 0. So a joined link shows 2 in 21.1.5 whether or not it has its address.
TEST(EmulatorFaults, WifiFaultsGiveTheStatesTheWizardReads)
{
    const std::vector<TWifiFaultCase> cases{
        {"none", {}, 2, 10},
        {"no Wi-Fi module", {"--no-wifi-module"}, 0, 0},
        {"Wi-Fi never connects", {"--wifi-never-connects"}, 1, 0},
        {"Wi-Fi never gets an address", {"--wifi-no-address"}, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Joining and DHCP take no time, so each state is there as soon as the register is back.
        auto arguments = c.Faults;
        arguments.insert(arguments.end(), {"--reboot-time", "100", "--wifi-connect-time", "0", "--wifi-address-time",
                                           "0", "--wifi-address", "127.0.0.9"});
        TEmulatorProcess emulator(arguments);
        TDriverSession session;
        session.UseTcp("127.0.0.1", emulator.Port());
        WriteAll(session, {{21, 1, 6, 2}, {21, 1, 7, std::string("Касса")}, {16, 3, 1, 0}});
        ASSERT_EQ(session.Driver().RebootKKT(), 0);
        ASSERT_TRUE(session.Answers());
        EXPECT_EQ(session.ReadInteger(21, 1, 5), c.State);
        EXPECT_EQ(session.ReadInteger(16, 3, 2), c.Address);
    }
}

// A single running emulator goes through several faults set from its control file. "--mute" gives
// -1 within SilenceMs. A "--fail" with a count of 2 gives 116 twice and then 0, and a "#" line in
// the file is skipped. A Wi-Fi client that cannot connect leaves 21.1.5 at 1 and its address at
// -3, until ClearFaults lets it join.
TEST(EmulatorFaults, AControlFileChangesTheFaultsWhileTheRegisterRuns)
{
    TEmulatorProcess emulator({"--reboot-time", "100", "--wifi-connect-time", "0", "--wifi-address-time", "0",
                               "--wifi-address", "127.0.0.10"});
    TDriverSession session;
    session.UseTcp("127.0.0.1", emulator.Port());
    session.Driver().SetTimeout(AnswerMs);
    EXPECT_EQ(session.Status(), 0);

    emulator.SetFaults("--mute");
    // The silence is checked with the short timeout; the long one comes back before the next
    // fault.
    session.Driver().SetTimeout(SilenceMs);
    EXPECT_EQ(session.Status(), -1);
    session.Driver().SetTimeout(AnswerMs);
    emulator.SetFaults("# settings damaged, twice\n--fail GetECRStatus=116:2\n");
    // The count is used up by these two calls, so the third one reaches the model.
    EXPECT_EQ(session.Status(), 116);
    EXPECT_EQ(session.Status(), 116);
    EXPECT_EQ(session.Status(), 0);

    // A Wi-Fi client held back by a fault joins once the fault is gone.
    emulator.SetFaults("--wifi-never-connects");
    WriteAll(session, {{21, 1, 6, 2}, {21, 1, 7, std::string("Касса")}, {16, 3, 1, 0}});
    ASSERT_EQ(session.Driver().RebootKKT(), 0);
    ASSERT_TRUE(session.Answers());
    EXPECT_EQ(session.ReadInteger(21, 1, 5), 1);
    TDriverSession wifi;
    wifi.UseTcp("127.0.0.10", emulator.Port());
    EXPECT_EQ(wifi.Status(), -3);

    emulator.ClearFaults();
    EXPECT_EQ(session.ReadInteger(21, 1, 5), 2);
    EXPECT_TRUE(wifi.Answers());
    // The mute change must be journaled exactly once.
    const auto journal = emulator.Journal();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "control read: --mute"), 1);
}

// No command is sent, so the journal holds only the control lines. A file with a comment, blank
// lines and options padded with spaces is reported as "control read:" with its options joined on
// one line. An unknown option gives a line that starts with "control ignored: " and names it.
// ClearFaults gives "control removed".
TEST(EmulatorFaults, TheJournalConfirmsEachControlFileChangeWithoutACommand)
{
    TEmulatorProcess emulator;
    emulator.SetFaults("# the register goes quiet\n  --mute  \n\n--delay 5\n");
    emulator.SetFaults("--no-such-option");
    emulator.ClearFaults();
    const auto journal = emulator.Journal();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0], "control read: --mute --delay 5") << "its options on one line";
    // rfind from position 0 that returns 0 is a starts-with test.
    EXPECT_EQ(journal[1].rfind("control ignored: ", 0), 0u) << journal[1];
    EXPECT_NE(journal[1].find("--no-such-option"), std::string::npos) << journal[1];
    EXPECT_EQ(journal[2], "control removed");
}
