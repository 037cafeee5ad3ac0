// orvane-cli against kkt-emulator, both as processes on loopback: what search lists, what identify
// and read say, the setups that need no new link (Wi-Fi off, access point), and the failures a
// script must be able to tell apart by exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "CliProcess.h"
#include "FreePort.h"
#include "cli/CliOptions.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Each test starts one or more kkt-emulator processes through TEmulatorProcess, points orvane-cli
// at them with the loopback arguments that Tcp builds, and runs the CLI under a time limit. RunCli
// waits for the run to end, while TCliProcess keeps it running in the background so a test can
// signal it or watch its output. The test then checks the exit status, stdout and stderr. The
// emulator's command journal, read through JournalCommands or Journal, shows what the CLI actually
// sent, so a test can check both the order of the writes and that nothing was written at all.
// QuickLimit bounds every run that needs no network search, and TakesConnections lets a test wait
// out a register reboot before the next run.
constexpr auto QuickLimit = 30s;
// A search lasts at least 10 s; the limit only catches a hang.
constexpr auto SearchLimit = 60s;

// The last stdout line of a successful setup in text mode; the Wi-Fi test expects it after the
// three step lines.
constexpr const char* Succeeded = "Настройка ККТ успешно завершена";

// Each search in these tests gets its own free UDP port, so a search run at the same time cannot
// hear the other's announcements.
std::string FreeUdpPort()
{
    return std::to_string(FreePort(TPortKind::pkUdp));
}

// Whether the register takes a connection on APort of loopback again within ALimit: it is back
// from its restart.
bool TakesConnections(std::uint16_t APort, std::chrono::seconds ALimit)
{
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_port = htons(APort);
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto Deadline = std::chrono::steady_clock::now() + ALimit;
    // Each attempt uses a fresh socket and closes it whether or not connect succeeded. A failed
    // socket() counts as not connected, and a refused connect while the emulator restarts just
    // leads to the next try 20 ms later. The do-while makes at least one attempt even when the
    // limit is zero.
    do {
        const int Socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool Connected =
            Socket >= 0 && ::connect(Socket, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) == 0;
        if (Socket >= 0)
            ::close(Socket);
        if (Connected)
            return true;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < Deadline);
    return false;
}

// gtest builds a fresh fixture for each test, so each test gets its own FEnvironment and its own
// Folder for the files it writes.
class CliProcess : public ::testing::Test {
protected:
    // Only the connection part of a command line. Tests put the global options and the subcommand
    // in front of it with insert at begin, or append it after the setup options.
    std::vector<std::string> Tcp(const TEmulatorProcess& AEmulator) const
    {
        return {"--ip", "127.0.0.1", "--port", std::to_string(AEmulator.Port())};
    }

    TCliEnvironment FEnvironment;
};

// One emulator both answers as COM41 at 9600 baud and announces itself every 200 ms to
// AnnouncePort. Searching ports 41 and 42 plus that UDP port must therefore find it twice, once
// per route, with the same serial number both times.
TEST_F(CliProcess, SearchListsEachRegisterWithHowTheDriverReachesIt)
{
    const auto AnnouncePort = FreeUdpPort();
    TEmulatorProcess Register({"--family", "w", "--com", "41", "--baud", "9600", "--announce-to", "127.0.0.1",
                               "--announce-port", AnnouncePort, "--announce-interval", "200"});
    // The same search on a quiet network, at the same time.
    TCliProcess Empty({"search", "--no-serial", "--announce-port", FreeUdpPort()});
    // This search runs while Empty runs in the background; --json makes stdout one parseable
    // object with a devices array.
    const auto Found = RunCli({"--json", "search", "--ports", "41,42", "--announce-port", AnnouncePort}, SearchLimit);

    ASSERT_EQ(ExitSuccess, Found.ExitCode) << Found.Err;
    const auto Devices = json::parse(Found.Out).at("devices");
    // Nothing is configured on COM42, so exactly two entries are expected: the serial route on
    // COM41 and the network route learned from the announcement.
    ASSERT_EQ(2u, Devices.size()) << Found.Out;
    std::set<std::string> Connections;
    for (const auto& Device : Devices) {
        EXPECT_EQ("00001770100042", Device.at("serial_number"));
        EXPECT_NE(Device.at("name").get<std::string>(), "[?]");
        Connections.insert(Device.at("connection").get<std::string>());
    }
    // The serial route is shown as port and baud rate. The network route is shown as the loopback
    // address and the emulator's TCP port, which is not the UDP announce port.
    EXPECT_EQ((std::set<std::string>{"COM41, 9600", "127.0.0.1:" + std::to_string(Register.Port())}), Connections);

    // Empty was started before the main search, so by now it has had its full search window too;
    // Wait only collects its result.
    const auto Nothing = Empty.Wait(SearchLimit);
    EXPECT_EQ(ExitFailure, Nothing.ExitCode);
    // The closing line goes to stdout and the not-found advice goes to stderr, with CRLF between
    // the advice's two sentences.
    EXPECT_EQ("Поиск завершен", Nothing.LastLine());
    EXPECT_NE(Nothing.Err.find("ККТ не найдено.\r\nПроверьте подключение ККТ к ПК и повторите поиск"),
              std::string::npos);
}

// A stop signal stops the search page's search and ends it at once, as finished; an empty list is
// then not reported as "nothing found".
TEST_F(CliProcess, AStopSignalEndsTheSearchWithoutSayingNothingWasFound)
{
    // With serial scanning off and an announce port nobody sends to, the search stays empty, so
    // only the signal or the 10 s window can end it.
    TCliProcess Search({"search", "--no-serial", "--announce-port", FreeUdpPort()});
    // The first line comes once the stop signals are watched.
    const auto Deadline = std::chrono::steady_clock::now() + QuickLimit;
    // SIGINT sent before the first line could meet the default disposition, which terminates the
    // process instead of stopping the search cleanly. The loop therefore waits up to QuickLimit
    // for the first line.
    while (Search.OutputSoFar().find('\n') == std::string::npos && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(20ms);
    // The time is taken at the signal, not at the start, so the check below measures how fast the
    // stop takes effect.
    const auto Stopped = std::chrono::steady_clock::now();
    Search.Signal(SIGINT);
    const auto Run = Search.Wait(SearchLimit);
    // Well before the network's 10 s window, after which a search ends by itself.
    EXPECT_LT(std::chrono::steady_clock::now() - Stopped, 8s);
    // A stopped empty search still fails. Stderr must not hold the not-found text, which is what
    // lets a script tell a stop apart from an empty network.
    EXPECT_EQ(ExitFailure, Run.ExitCode);
    EXPECT_EQ("Поиск завершен", Run.LastLine()) << Run.Out;
    EXPECT_EQ(Run.Err.find("ККТ не найдено"), std::string::npos) << Run.Err;
}

// For each family, a fresh emulator with a fixed firmware version and date is identified over TCP.
// The three known families succeed. The unknown family is still read in full, but it exits with
// failure, reports supported as false and carries an error text.
TEST_F(CliProcess, IdentifyReadsWhatTheSearchPagesNextReadsAndSaysWhetherItIsSupported)
{
    struct TCase {
        const char* Family;
        int ExitCode;
        const char* DeviceType;
    };
    for (const auto& Case : {TCase{"w", ExitSuccess, "w"}, TCase{"nxp", ExitSuccess, "nxp"},
                             TCase{"mh", ExitSuccess, "mh"}, TCase{"unknown", ExitFailure, "unknown"}}) {
        // The emulator lives only for one iteration of the loop, so each identify run sees only
        // its own register.
        TEmulatorProcess Register({"--family", Case.Family, "--firmware", "3.1.7", "--firmware-date", "2021-03-05"});
        auto Args = Tcp(Register);
        Args.insert(Args.begin(), {"--json", "identify"});
        const auto Run = RunCli(Args, QuickLimit);
        ASSERT_EQ(Case.ExitCode, Run.ExitCode) << Case.Family << "\n" << Run.Out << Run.Err;
        // Stdout is parsed even when the run fails, because an unsupported register still yields a
        // full identity object.
        const auto Identity = json::parse(Run.Out);
        EXPECT_EQ(Case.DeviceType, Identity.at("device_type")) << Case.Family;
        EXPECT_EQ(Case.ExitCode == ExitSuccess, Identity.at("supported").get<bool>());
        EXPECT_EQ("3.1.7", Identity.at("firmware").at("version"));
        // The ISO date given to the emulator comes back as day.month.year: 2021-03-05 becomes
        // 05.03.2021.
        EXPECT_EQ("05.03.2021", Identity.at("firmware").at("date"));
        EXPECT_FALSE(Identity.at("uin").get<std::string>().empty());
        EXPECT_FALSE(Identity.at("serial_number").get<std::string>().empty());
        if (Case.ExitCode != ExitSuccess) {
            EXPECT_EQ("Данное устройство не поддерживается программой", Identity.at("error"));
        }
    }
}

// A closed TCP port and an absent COM port both give ExitFailure, while an unusable driver
// configuration gives ExitNoDriver. The stderr text tells the two failures apart.
TEST_F(CliProcess, IdentifyTellsAMissingDriverAndAMissingRegisterApart)
{
    TEmulatorProcess Register({"--family", "w"});
    const auto Port = std::to_string(Register.Port());
    // The emulator was started only to get a port number. Stopping it leaves a port that is known
    // to be closed.
    Register.Stop();

    const auto NoRegister = RunCli({"identify", "--ip", "127.0.0.1", "--port", Port}, QuickLimit);
    EXPECT_EQ(ExitFailure, NoRegister.ExitCode);
    // rfind with position 0 is a prefix test: the message must start with the driver's error form.
    EXPECT_EQ(0u, NoRegister.Err.rfind("Ошибка -", 0)) << NoRegister.Err;

    // No emulator serves COM43 here, and the error must name the port.
    const auto NoPort = RunCli({"identify", "--com", "43"}, QuickLimit);
    EXPECT_EQ(ExitFailure, NoPort.ExitCode);
    EXPECT_NE(NoPort.Err.find("COM43"), std::string::npos) << NoPort.Err;

    // KASSOR_DRIVER_CONF now names a file that was never created, and NoDriver keeps this in
    // effect until the end of the test.
    const TEnvironmentVariable NoDriver("KASSOR_DRIVER_CONF", FEnvironment.Folder() + "/absent.conf");
    const auto Missing = RunCli({"identify", "--ip", "127.0.0.1", "--port", Port}, QuickLimit);
    EXPECT_EQ(ExitNoDriver, Missing.ExitCode);
    EXPECT_EQ(0u, Missing.Err.rfind("Для работы orvane необходим драйвер\r\nVantrel 64-bit", 0)) << Missing.Err;
}

TEST_F(CliProcess, ReadGivesTheInterfaceSettingsOfEachOfferedType)
{
    TEmulatorProcess Register({"--family", "nxp"});
    auto Args = Tcp(Register);
    Args.insert(Args.begin(), {"--json", "read"});
    const auto Run = RunCli(Args, QuickLimit);
    ASSERT_EQ(ExitSuccess, Run.ExitCode) << Run.Err;
    const auto Interfaces = json::parse(Run.Out).at("interfaces");
    // An NXP register offers RNDIS and Ethernet, both kept in row 1: its factory Ethernet address.
    ASSERT_EQ(2u, Interfaces.size()) << Run.Out;
    for (const char* Type : {"rndis", "ethernet"}) {
        EXPECT_EQ("127.0.0.1", Interfaces.at(Type).at("address")) << Type;
        EXPECT_FALSE(Interfaces.at(Type).at("dhcp").get<bool>()) << Type;
    }
}

// Two setups run one after the other on the same emulator: first Wi-Fi off, then Wi-Fi with a
// network name and a password read from a file. Each setup must end once the register has
// rebooted, and the journal must show both sequences of writes and reboots in order.
TEST_F(CliProcess, WifiOffAndAccessPointEndRightAfterTheReboot)
{
    // A short reboot time, so that TakesConnections below sees the register back well within
    // QuickLimit.
    TEmulatorProcess Register({"--family", "w", "--reboot-time", "100"});
    // The password holds a space, non-ASCII letters and a trailing newline; the journal further
    // down shows the stored value without the newline.
    std::ofstream(FEnvironment.Folder() + "/pw") << "тайна 7\n";

    auto Off = Tcp(Register);
    Off.insert(Off.begin(), {"setup", "--type", "wifi", "--wifi-mode", "0"});
    const auto RunOff = RunCli(Off, QuickLimit);
    EXPECT_EQ(ExitSuccess, RunOff.ExitCode) << RunOff.Err;
    // In text mode each step prints one line, and stdout must be exactly these four lines.
    EXPECT_EQ((std::vector<std::string>{"Запись параметров обмена", "Запись настроек", "Wi-Fi модуль успешно отключен",
                                        Succeeded}),
              RunOff.OutLines());

    // The first setup's reboot may still be running. Connecting before the register is back would
    // fail the second run for an unrelated reason.
    ASSERT_TRUE(TakesConnections(Register.Port(), QuickLimit)) << "the register is back from its restart";
    auto Point = Tcp(Register);
    Point.insert(Point.begin(), {"--json", "setup", "--type", "wifi", "--wifi-mode", "3", "--wifi-network", "Касса 2",
                                 "--wifi-password-file", FEnvironment.Folder() + "/pw"});
    const auto RunPoint = RunCli(Point, QuickLimit);
    EXPECT_EQ(ExitSuccess, RunPoint.ExitCode) << RunPoint.Out << RunPoint.Err;
    // In --json mode the last stdout line is a JSON object that holds the outcome.
    const auto Last = json::parse(RunPoint.LastLine());
    EXPECT_TRUE(Last.at("succeeded").get<bool>());

    // The expected lines need only appear in this order, not next to each other; other journal
    // entries may sit between them.
    const auto Journal = JournalCommands(Register);
    const std::vector<std::string> Expected{"WriteTable table=21 row=1 field=6 value=0 result=0",
                                            "RebootKKT result=0",
                                            "WriteTable table=21 row=1 field=6 value=3 result=0",
                                            "WriteTable table=21 row=1 field=7 value=\"Касса 2\" result=0",
                                            "WriteTable table=21 row=1 field=8 value=\"тайна 7\" result=0",
                                            "RebootKKT result=0"};
    auto Next = Journal.begin();
    for (const auto& Line : Expected) {
        // Each search starts at the previous match, which enforces the order: a line that appears
        // only earlier in the journal fails the check.
        Next = std::find(Next, Journal.end(), Line);
        ASSERT_NE(Next, Journal.end()) << "missing in order: " << Line;
    }
}

// Two setups are refused with ExitFailure: ncm on an nxp register, and Wi-Fi on a w register that
// has no Wi-Fi module. For the second, the journal must hold no table write at all.
TEST_F(CliProcess, SetupRefusesWhatTheWorkTypePageDoesNotOffer)
{
    TEmulatorProcess Nxp({"--family", "nxp"});
    auto Args = Tcp(Nxp);
    Args.insert(Args.begin(), {"setup", "--type", "ncm"});
    const auto Refused = RunCli(Args, QuickLimit);
    EXPECT_EQ(ExitFailure, Refused.ExitCode);
    EXPECT_NE(Refused.Err.find("NCM"), std::string::npos) << Refused.Err;

    TEmulatorProcess NoModule({"--family", "w", "--no-wifi-module"});
    Args = Tcp(NoModule);
    Args.insert(Args.begin(), {"setup", "--type", "wifi", "--wifi-mode", "1"});
    const auto NoWifi = RunCli(Args, QuickLimit);
    EXPECT_EQ(ExitFailure, NoWifi.ExitCode);
    // The whole of stderr is compared, so any extra output there fails the test.
    EXPECT_EQ("В данном устройстве отсутствует Wi-Fi модуль\n", NoWifi.Err);
    // Only WriteTable entries are looked for, so commands that read the register are allowed.
    for (const auto& Line : JournalCommands(NoModule))
        EXPECT_EQ(std::string::npos, Line.find("WriteTable")) << Line;
}

// An Ethernet setup must fail when the emulator drops the link after nine commands. The last
// stdout line must carry the driver error.
TEST_F(CliProcess, ARegisterThatDropsTheLinkDuringTheWritesFailsTheSetup)
{
    // Three commands identify it, the fourth resets it; the link goes in the middle of the writes.
    TEmulatorProcess Register({"--family", "w", "--drop-after", "9"});
    auto Args = Tcp(Register);
    Args.insert(Args.begin(), {"setup", "--type", "ethernet"});
    const auto Run = RunCli(Args, QuickLimit);
    EXPECT_EQ(ExitFailure, Run.ExitCode);
    EXPECT_EQ(0u, Run.LastLine().rfind("Ошибка: Ошибка -", 0)) << Run.Out;
    const auto Journal = JournalCommands(Register);
    // The journal holds no successful reboot, which shows that the setup stopped instead of
    // carrying on after the lost link.
    EXPECT_EQ(Journal.end(), std::find(Journal.begin(), Journal.end(), "RebootKKT result=0"));
}

// The setup runs in the background. The test watches the emulator's journal until a reboot shows
// up, then sends SIGINT. The run must end with failure and with the cancel text as its last line.
TEST_F(CliProcess, AStopSignalEndsTheSetupWithTheCancelText)
{
    TEmulatorProcess Register({"--family", "w", "--reboot-time", "100"});
    auto Args = Tcp(Register);
    Args.insert(Args.begin(), {"setup", "--type", "ethernet"});
    TCliProcess Setup(Args);
    // The 30 s pause after the reboot is where the stop arrives.
    const auto Deadline = std::chrono::steady_clock::now() + QuickLimit;
    // The journal is polled every 20 ms. If no reboot shows within QuickLimit, the signal is sent
    // anyway and the checks below decide the outcome.
    while (std::chrono::steady_clock::now() < Deadline) {
        const auto Journal = JournalCommands(Register);
        if (std::find(Journal.begin(), Journal.end(), "RebootKKT result=0") != Journal.end())
            break;
        std::this_thread::sleep_for(20ms);
    }
    Setup.Signal(SIGINT);
    const auto Run = Setup.Wait(QuickLimit);
    EXPECT_EQ(ExitFailure, Run.ExitCode);
    EXPECT_EQ("Ошибка: Операция отменена", Run.LastLine()) << Run.Out;
}

// Each bad Wi-Fi name or password file must stop the setup with ExitUsage, an empty stdout and a
// stderr that names the reason. None of these runs may send anything to the register.
TEST_F(CliProcess, AWifiSettingTheRegisterCannotTakeIsRefusedBeforeItIsAskedAnything)
{
    TEmulatorProcess Register({"--family", "w"});
    const auto Folder = FEnvironment.Folder();
    // 65 bytes before the newline; the expected message counts 65, so the trailing newline is not
    // counted.
    std::ofstream(Folder + "/long") << std::string(65, 'p') << "\n";
    // A lone 0xE9 byte with no continuation byte after it is not valid UTF-8.
    std::ofstream(Folder + "/latin1") << "caf\xE9\n";
    struct TCase {
        const char* Name;
        std::vector<std::string> Wifi;
        const char* Said;
    };
    // Said is searched for anywhere in stderr, so each entry needs only the part of the message
    // that sets the cases apart.
    const std::vector<TCase> Cases{
        {"a name of 33 bytes", {"--wifi-network", std::string(33, 'n')}, "--wifi-network: the name has 33 bytes"},
        {"a password of 65 bytes", {"--wifi-password-file", Folder + "/long"}, "the password has 65 bytes"},
        {"a folder as the password file", {"--wifi-password-file", Folder}, "is not a regular file"},
        {"a missing password file", {"--wifi-password-file", Folder + "/none"}, "cannot read"},
        {"a name that is not UTF-8", {"--wifi-network", "caf\xE9"}, "--wifi-network: the name is not UTF-8"},
        {"a password that is not UTF-8", {"--wifi-password-file", Folder + "/latin1"}, "the password is not UTF-8"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::vector<std::string> Args{"setup", "--type", "wifi", "--wifi-mode", "2"};
        Args.insert(Args.end(), Case.Wifi.begin(), Case.Wifi.end());
        // Here the connection options go last, after the Wi-Fi options, instead of being placed
        // after a command inserted in front.
        const auto Link = Tcp(Register);
        Args.insert(Args.end(), Link.begin(), Link.end());
        const auto Run = RunCli(Args, QuickLimit);
        EXPECT_EQ(ExitUsage, Run.ExitCode);
        EXPECT_TRUE(Run.Out.empty()) << Run.Out;
        EXPECT_NE(Run.Err.find(Case.Said), std::string::npos) << Run.Err;
    }
    // One journal check after all the cases: any case that reached the register would have left an
    // entry.
    EXPECT_TRUE(Register.Journal().empty()) << "the register was asked something";
}

TEST_F(CliProcess, BadOptionsExitWith2BeforeAnythingIsTouched)
{
    // Exit 2 must come from parsing alone. No emulator serves COM3, stdout must stay empty, and
    // stderr must name the missing option.
    const auto Run = RunCli({"setup", "--com", "3", "--type", "wifi"}, QuickLimit);
    EXPECT_EQ(ExitUsage, Run.ExitCode);
    EXPECT_TRUE(Run.Out.empty());
    EXPECT_NE(Run.Err.find("--wifi-mode"), std::string::npos);
}

} // namespace
