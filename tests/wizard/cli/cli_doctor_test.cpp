// orvane-cli doctor against a whole chain of real parts: kkt-emulator set up for RNDIS on a serial
// line, its USB network adapter in a network namespace of the test's own (the PC) with the gateway
// address, a real ferrolink relay in that namespace, and a systemctl of the test's own that tells
// the relay service's state. Each case breaks one link and expects exactly its check to say so.
// Needs root (network namespaces, a mount namespace for the systemctl stand-in).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "CliProcess.h"
#include "FreePort.h"
#include "RegisterPeers.h"
#include "TestNetns.h"
#include "cli/CliOptions.h"
#include "platform/FileDescriptor.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// DoctorLimit only catches a hung doctor run. StartLimit is the default wait for the chain's parts
// to come up.
constexpr auto DoctorLimit = 60s;
constexpr auto StartLimit = 20s;
// The serial line number passed as "--com 61", which the found register's detail reports as
// "(COM61, 115200)". No emulator is started on AbsentCom.
constexpr int RegisterCom = 61;
constexpr int AbsentCom = 62;
// The same port goes to the register as field 24 and to ferrolink's ServerPort.
constexpr std::uint16_t RelayPort = 1080;
constexpr const char* Adapter = "kktusb0";
constexpr const char* AdapterAddress = "192.168.137.1";
constexpr const char* RndisName = "Remote NDIS based Internet Sharing Device";

// The condition is tested before the deadline, so a condition that is already true returns at
// once. False is returned at the first failed test after the deadline.
bool WaitFor(const std::function<bool()>& ACondition, std::chrono::seconds ALimit = StartLimit)
{
    const auto deadline = std::chrono::steady_clock::now() + ALimit;
    while (!ACondition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// A TCP connect to AAddress:APort from the calling thread's namespace succeeds.
bool Accepts(const std::string& AAddress, std::uint16_t APort)
{
    // The connect runs in whatever namespace the calling thread is in. That is why callers wrap it
    // in TTestNetns::Run.
    const platform::TFileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(APort);
    ::inet_pton(AF_INET, AAddress.c_str(), &address.sin_addr);
    return ::connect(socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
}

// ferrolink copied into a folder of its own with its settings beside it, run in a namespace until
// the object goes.
class TRelayProcess {
public:
    TRelayProcess(const TTestNetns& ANetns, std::uint16_t APort) : FNetns(ANetns)
    {
        // ferrolink runs from a copy in its own folder, so its ferrolink.ini sits beside it and no
        // other copy's file is used.
        const auto program = fs::path(FFolder.Path()) / "ferrolink";
        fs::copy_file(FERROLINK_PATH, program);
        std::ofstream(fs::path(FFolder.Path()) / "ferrolink.ini") << "[settings]\nServerPort=" << APort << "\n";
        const auto netns = ANetns.Path();
        const auto programText = program.string();
        const pid_t parent = ::getpid();
        FPid = ::fork();
        // The child follows the same pattern as TCliProcess: it dies with the parent and enters
        // the namespace by path. Its standard streams go to /dev/null, and any setup failure gives
        // exit code 125.
        if (FPid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int ns = ::open(netns.c_str(), O_RDONLY | O_CLOEXEC);
            const int null = ::open("/dev/null", O_RDWR);
            if (::getppid() != parent || ns < 0 || ::setns(ns, CLONE_NEWNET) != 0 || null < 0 ||
                ::dup2(null, STDIN_FILENO) < 0 || ::dup2(null, STDOUT_FILENO) < 0 || ::dup2(null, STDERR_FILENO) < 0)
                ::_exit(125);
            ::execl(programText.c_str(), programText.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        bool up = false;
        // The listening check connects to the namespace's loopback from inside it, because the
        // port exists only there.
        FNetns.Run([&] { up = WaitFor([&] { return Accepts("127.0.0.1", APort); }); });
        if (!up)
            throw std::runtime_error("ferrolink did not start listening");
    }
    ~TRelayProcess()
    {
        // SIGTERM rather than SIGKILL lets ferrolink stop on its own, and waitpid then reaps it.
        if (FPid > 0) {
            ::kill(FPid, SIGTERM);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    TRelayProcess(const TRelayProcess&) = delete;
    TRelayProcess& operator=(const TRelayProcess&) = delete;

private:
    // The referenced namespace must outlive this object. In CliDoctor, FRelay is declared after
    // FPc, so it is destroyed first.
    const TTestNetns& FNetns;
    TTempFolder FFolder;
    pid_t FPid = -1;
};

// A systemctl that knows one unit, ferrolink.service, in the state the test gives it.
class TSystemctl {
public:
    // The script answers only "show" and exits 1 on any other verb. A query that does not name
    // ferrolink.service gets LoadState=not-found. A second argument containing UnitFileState gets
    // the enabled state, and any other gets the load and active states. The states are read from
    // three files on each call, so Set takes effect in later runs without rewriting the script.
    TSystemctl()
    {
        std::ofstream(Program())
            << "#!/bin/sh\n"
               "dir='"
            << FFolder.Path()
            << "'\n"
               "[ \"$1\" = show ] || exit 1\n"
               "case \"$*\" in *ferrolink.service*) ;; *) echo LoadState=not-found; exit 0 ;; esac\n"
               "case \"$2\" in\n"
               "*UnitFileState*) echo UnitFileState=$(cat \"$dir/enabled\") ;;\n"
               "*) echo LoadState=$(cat \"$dir/load\"); echo ActiveState=$(cat \"$dir/active\") ;;\n"
               "esac\n";
        // owner_all gives the owner read, write and execute and removes every other bit.
        fs::permissions(Program(), fs::perms::owner_all);
        // The default is a healthy service: loaded, active and enabled.
        Set("loaded", "active", "enabled");
    }
    std::string Program() const { return FFolder.Path() + "/systemctl"; }
    void Set(const std::string& ALoad, const std::string& AActive, const std::string& AEnabled) const
    {
        std::ofstream(FFolder.Path() + "/load") << ALoad << "\n";
        std::ofstream(FFolder.Path() + "/active") << AActive << "\n";
        std::ofstream(FFolder.Path() + "/enabled") << AEnabled << "\n";
    }

private:
    TTempFolder FFolder;
};

struct TDoctorRun {
    int ExitCode = -1;
    json Report;
    std::string Out;
    std::string Err;

    // Maps each check name to its status. A repeated name keeps the later status.
    std::map<std::string, std::string> Statuses() const
    {
        std::map<std::string, std::string> result;
        for (const auto& check : Report.at("checks"))
            result[check.at("name")] = check.at("status");
        return result;
    }
    json Check(const std::string& AName) const
    {
        for (const auto& check : Report.at("checks"))
            if (check.at("name") == AName)
                return check;
        // A missing check gives a null json value, which callers test with is_null.
        return {};
    }
};

// The statuses of a healthy chain; a case names only what differs.
std::map<std::string, std::string> HealthyWith(const std::map<std::string, std::string>& AChanges)
{
    // These are the eight checks of a healthy chain. The firewall check is "skipped" even here.
    std::map<std::string, std::string> statuses{
        {"driver", "ok"},        {"register", "ok"},        {"register_settings", "ok"}, {"adapter", "ok"},
        {"relay_service", "ok"}, {"relay_listening", "ok"}, {"firewall", "skipped"},     {"target", "ok"},
    };
    for (const auto& [name, status] : AChanges)
        statuses[name] = status;
    return statuses;
}

class CliDoctor : public ::testing::Test {
public:
    void SetUp() override
    {
        if (!RunningAsRoot())
            GTEST_SKIP() << "needs root: network and mount namespaces";
        if (!fs::exists("/usr/bin/systemctl"))
            GTEST_SKIP() << "needs /usr/bin/systemctl to stand in for";
        // There are two namespaces. The LAN holds the register's ethernet side; the PC holds its
        // USB adapter, the relay, the target and orvane-cli.
        FLan = std::make_unique<TTestNetns>();
        FPc = std::make_unique<TTestNetns>();
    }

    // The register set up for RNDIS (its proxy on or off) and restarted: its adapter is up in the
    // PC with the gateway's address, and the relay serves on the PC's port 1080.
    void StartChain(bool AProxy = true, bool AWithRelay = true)
    {
        // The emulator itself runs in the LAN namespace, the last argument, and "--usb-netns" puts
        // its USB adapter in the PC.
        FRegister = std::make_unique<TEmulatorProcess>(
            std::vector<std::string>{"--family", "w", "--com", std::to_string(RegisterCom), "--reboot-time", "150",
                                     "--usb-netns", FPc->Path()},
            FLan->Path());
        const auto ethernet = FRegister->Port();
        // The settings are written over TCP from inside the LAN namespace, where the emulator's
        // port is.
        FLan->Run([&] {
            TDriverSession session;
            session.UseTcp("127.0.0.1", ethernet);
            // Each pair is a field and a value for table 16, row 2. Field 19 follows AProxy, and
            // field 24 carries 1080, the relay's port that register_settings later reports.
            const std::vector<std::pair<int, int>> row{{1, 1},     {19, AProxy ? 1 : 0},
                                                       {24, 1080}, {3, 192},
                                                       {4, 168},   {5, 137},
                                                       {6, 111},   {11, 255},
                                                       {12, 255},  {13, 255},
                                                       {14, 0},    {7, 192},
                                                       {8, 168},   {9, 137},
                                                       {10, 1},    {20, 192},
                                                       {21, 168},  {22, 137},
                                                       {23, 1}};
            // An ASSERT inside this lambda returns only from the lambda. StartChain goes on, but
            // the recorded failure still fails the test.
            for (const auto& [field, value] : row)
                ASSERT_EQ(session.Write(16, 2, field, value), 0) << field;
            ASSERT_EQ(session.Write(21, 1, 3, 1), 0);
            ASSERT_EQ(session.Write(21, 1, 9, 2), 0);
            // The reboot lets the register come back up with the settings just written.
            ASSERT_EQ(session.Driver().RebootKKT(), 0);
        });
        // The adapter counts as up once the flags printed by "ip link show" contain ",UP".
        ASSERT_TRUE(WaitFor([&] {
            const auto [code, text] = FPc->Exec({"ip", "link", "show", "dev", Adapter});
            return code == 0 && text.find(",UP") != std::string::npos;
        }));
        // The test gives the adapter the gateway address itself. Ip returns the command's exit
        // code.
        ASSERT_EQ(0, Ip({"addr", "add", "192.168.137.1/24", "dev", Adapter}));
        // Cases that break the relay start without one and leave it absent or bring their own.
        if (AWithRelay)
            FRelay = std::make_unique<TRelayProcess>(*FPc, RelayPort);
    }

    int Ip(const std::vector<std::string>& AArguments) const
    {
        std::vector<std::string> command{"ip"};
        command.insert(command.end(), AArguments.begin(), AArguments.end());
        return FPc->Exec(command).first;
    }

    // A host the relay can reach: a listener on the PC's adapter (the relay keeps a register from
    // the PC's loopback).
    std::string ReachableTarget()
    {
        std::uint16_t port = 0;
        FPc->Run([&] {
            // Both the port choice and the listener happen inside the PC. FTarget keeps the
            // listener open through the doctor run.
            port = FreePort(TPortKind::pkTcp, AdapterAddress);
            FTarget = std::make_unique<TListeningSocket>(AdapterAddress, port);
        });
        return std::string(AdapterAddress) + ":" + std::to_string(port);
    }

    // An address and port of the PC where nothing listens.
    std::string ClosedTarget() const
    {
        std::uint16_t port = 0;
        // Only a port is chosen here and no listener is kept, so connections to it are refused.
        FPc->Run([&] { port = FreePort(TPortKind::pkTcp, AdapterAddress); });
        return std::string(AdapterAddress) + ":" + std::to_string(port);
    }

    TDoctorRun Doctor(const std::vector<std::string>& AArguments)
    {
        std::vector<std::string> arguments{"--json", "doctor"};
        arguments.insert(arguments.end(), AArguments.begin(), AArguments.end());
        const auto run = RunCli(arguments, DoctorLimit, FPc->Path(), FSystemctl.Program());
        TDoctorRun result{run.ExitCode, {}, run.Out, run.Err};
        EXPECT_FALSE(run.TimedOut);
        // The whole of standard output must be one JSON document. Otherwise an empty checks array
        // takes its place, so Statuses and Check fail by comparison instead of throwing.
        try {
            result.Report = json::parse(run.Out);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not JSON: " << run.Out << run.Err;
            result.Report = json{{"checks", json::array()}};
        }
        return result;
    }

    std::vector<std::string> Register() const { return {"--com", std::to_string(RegisterCom)}; }

    // Members are destroyed in reverse order: the target, relay and register go before the
    // namespaces they use, and the environment goes last.
    TCliEnvironment FEnvironment;
    TSystemctl FSystemctl;
    std::unique_ptr<TTestNetns> FLan;
    std::unique_ptr<TTestNetns> FPc;
    std::unique_ptr<TEmulatorProcess> FRegister;
    std::unique_ptr<TRelayProcess> FRelay;
    std::unique_ptr<TListeningSocket> FTarget;
};

TEST_F(CliDoctor, AHealthyChainIsAllOk)
{
    StartChain();
    auto arguments = Register();
    arguments.insert(arguments.end(), {"--target", ReachableTarget()});
    // The journal size is taken before the doctor runs, so only the doctor's commands are checked
    // below.
    const auto journalBefore = JournalCommands(*FRegister).size();
    const auto run = Doctor(arguments);

    EXPECT_EQ(ExitSuccess, run.ExitCode) << run.Out << run.Err;
    EXPECT_EQ(HealthyWith({}), run.Statuses()) << run.Out;
    EXPECT_TRUE(run.Report.at("ok").get<bool>());
    EXPECT_EQ(std::string(RndisName) + ": включен, адрес 192.168.137.1", run.Check("adapter").at("detail"));
    EXPECT_NE(run.Check("register_settings").at("detail").get<std::string>().find("прокси включен, 192.168.137.1:1080"),
              std::string::npos);
    // The checks in their order, each with its four keys in theirs.
    std::vector<std::string> order;
    for (const auto& check : run.Report.at("checks")) {
        order.push_back(check.at("name"));
        // The four keys are checked by count, and in a healthy run every hint is empty.
        EXPECT_EQ(4u, check.size());
        EXPECT_EQ("", check.at("hint")) << check.dump();
    }
    EXPECT_EQ((std::vector<std::string>{"driver", "register", "register_settings", "adapter", "relay_service",
                                        "relay_listening", "firewall", "target"}),
              order);
    // Read only: the register was asked, never told.
    const auto journal = JournalCommands(*FRegister);
    ASSERT_GT(journal.size(), journalBefore);
    // This loop covers only the lines added by the doctor run. None may write to or reboot the
    // register.
    for (auto line = journal.begin() + static_cast<std::ptrdiff_t>(journalBefore); line != journal.end(); ++line) {
        EXPECT_EQ(line->find("Write"), std::string::npos) << *line;
        EXPECT_EQ(line->find("Reboot"), std::string::npos) << *line;
    }
}

// Without --com or --ip the search finds the register (here on its serial line) as the search page
// would, and the checks go on with it; with nothing to find, the register's check says so.
TEST_F(CliDoctor, TheSearchFindsTheRegisterWhenNoneIsGiven)
{
    // No emulator runs yet, so the search finds nothing.
    const auto empty = Doctor({});
    EXPECT_EQ(ExitFailure, empty.ExitCode) << empty.Out << empty.Err;
    EXPECT_EQ("fail", empty.Check("register").value("status", ""));
    EXPECT_NE(empty.Check("register").value("hint", "").find("--ip"), std::string::npos) << empty.Out;

    StartChain();
    const auto found = Doctor({});
    EXPECT_EQ(ExitSuccess, found.ExitCode) << found.Out << found.Err;
    auto expected = HealthyWith({});
    // Without --target the report has no target check at all.
    expected.erase("target");
    EXPECT_EQ(expected, found.Statuses()) << found.Out;
    EXPECT_NE(found.Check("register").value("detail", "").find("(COM61, 115200)"), std::string::npos) << found.Out;
}

// One broken link each: the chain as it is but for that link, the checks that then differ from a
// healthy chain's, and a piece of the hint of the check that names the link.
struct TBrokenLink {
    // Name becomes the test's name. Proxy and Relay go to StartChain.
    const char* Name;
    bool Proxy = true;
    bool Relay = true;
    // Break runs after the chain has started and the target has been chosen. nullptr means the
    // case's arguments alone break the link.
    std::function<void(CliDoctor&)> Break;
    // The arguments after the register's; empty: a target the relay reaches.
    std::vector<std::string> Arguments;
    // This map holds only the statuses that differ from a healthy chain's.
    std::map<std::string, std::string> Statuses;
    const char* Check;
    const char* Hint;
};

// gtest prints a parameter through this operator, so failures show the case's name.
std::ostream& operator<<(std::ostream& AOut, const TBrokenLink& ACase)
{
    return AOut << ACase.Name;
}

// What stays unknown when the register is not read.
const std::map<std::string, std::string> NoRegister{
    {"register_settings", "skipped"}, {"adapter", "skipped"}, {"relay_listening", "skipped"}, {"target", "skipped"}};

// ABase is taken by value, so the shared maps are never changed.
std::map<std::string, std::string> With(std::map<std::string, std::string> ABase,
                                        const std::map<std::string, std::string>& AChanges)
{
    for (const auto& [name, status] : AChanges)
        ABase[name] = status;
    return ABase;
}

const std::map<std::string, std::string> AdapterFails{
    {"adapter", "fail"}, {"relay_listening", "skipped"}, {"target", "skipped"}};

// The write replaces the configuration in the environment's folder, which the doctor run then
// reads.
void WriteDriverConfig(CliDoctor& AChain, const std::string& AText)
{
    std::ofstream(AChain.FEnvironment.DriverConfig()) << AText;
}

const TBrokenLink BrokenLinks[] = {
    {"DriverMissing",
     true,
     true,
     [](CliDoctor& AChain) { fs::remove(AChain.FEnvironment.DriverConfig()); },
     {},
     With(NoRegister, {{"driver", "fail"}, {"register", "skipped"}}),
     "driver",
     "не ниже 4.13.0.594"},
    {"DriverTooOld",
     true,
     true,
     [](CliDoctor& AChain) {
         WriteDriverConfig(AChain, "[driver]\nMajorVersion=4\nMinorVersion=12\nRelease=0\nBuild=1100\n");
     },
     {},
     With(NoRegister, {{"driver", "fail"}, {"register", "skipped"}}),
     "driver",
     "не ниже 4.13.0.594"},
    {"NoRegister",
     true,
     true,
     nullptr,
     {"--com", std::to_string(AbsentCom)},
     With(NoRegister, {{"register", "fail"}}),
     "register",
     "COM-порт"},
    {"ProxyOffInTheRegister",
     false,
     true,
     nullptr,
     {},
     {{"register_settings", "warning"},
      {"relay_service", "skipped"},
      {"relay_listening", "skipped"},
      {"target", "skipped"}},
     "register_settings",
     "--proxy"},
    {"NoRegisterAdapter",
     true,
     true,
     [](CliDoctor& AChain) {
         // Deleting the link inside the PC leaves no register adapter.
         AChain.Ip({"link", "del", Adapter});
     },
     {},
     AdapterFails,
     "adapter",
     "USB-кабель"},
    {"TwoRegisterAdapters",
     true,
     true,
     [](CliDoctor& AChain) {
         // A veth whose alias is RndisName plus " #2" gives a second adapter that looks like the
         // register's.
         AChain.Ip({"link", "add", "kktusb1", "type", "veth", "peer", "name", "kktusb1peer"});
         AChain.Ip({"link", "set", "kktusb1", "alias", std::string(RndisName) + " #2", "up"});
     },
     {},
     AdapterFails,
     "adapter",
     "только один"},
    {"AdapterOnTheWrongAddress",
     true,
     true,
     [](CliDoctor& AChain) {
         AChain.Ip({"addr", "flush", "dev", Adapter});
         AChain.Ip({"addr", "add", "192.168.137.2/24", "dev", Adapter});
     },
     {},
     AdapterFails,
     "adapter",
     "192.168.137.1"},
    {"RelayStopped",
     true,
     false,
     [](CliDoctor& AChain) { AChain.FSystemctl.Set("loaded", "inactive", "enabled"); },
     {},
     {{"relay_service", "fail"}, {"relay_listening", "skipped"}, {"target", "skipped"}},
     "relay_service",
     "systemctl start ferrolink"},
    {"RelayNotInstalled",
     true,
     false,
     [](CliDoctor& AChain) { AChain.FSystemctl.Set("not-found", "inactive", ""); },
     {},
     {{"relay_service", "fail"}, {"relay_listening", "skipped"}, {"target", "skipped"}},
     "relay_service",
     "установите службу ferrolink"},
    {"RelayNotStartingWithTheSystem",
     true,
     true,
     [](CliDoctor& AChain) { AChain.FSystemctl.Set("loaded", "active", "disabled"); },
     {},
     {{"relay_service", "warning"}},
     "relay_service",
     "systemctl enable"},
    {"RelayOnAnotherPort",
     true,
     false,
     [](CliDoctor& AChain) { AChain.FRelay = std::make_unique<TRelayProcess>(*AChain.FPc, RelayPort + 1); },
     {},
     {{"relay_listening", "fail"}, {"target", "skipped"}},
     "relay_listening",
     "ServerPort"},
    {"TargetUnreachable", true, true, nullptr, {"--target", "closed"}, {{"target", "fail"}}, "target", "доступ к"},
};

// Combines the fixture with a TBrokenLink parameter.
class CliDoctorBrokenLink : public CliDoctor, public ::testing::WithParamInterface<TBrokenLink> {};

TEST_P(CliDoctorBrokenLink, ShowsOnExactlyItsCheck)
{
    const auto& brokenLink = GetParam();
    StartChain(brokenLink.Proxy, brokenLink.Relay);
    // The register of the chain unless the case names another; a target the relay reaches unless
    // the case's is "closed".
    auto arguments = brokenLink.Arguments;
    // For NoRegister, {"--com", "62"} is kept, and its last element "62" then gets a reachable
    // target. TargetUnreachable becomes {"--com", "61", "--target", "closed"}, whose last element
    // is then replaced.
    if (arguments.empty() || arguments.front() != "--com")
        arguments.insert(arguments.begin(), {"--com", std::to_string(RegisterCom)});
    // After the insert above, arguments is never empty, so back() is valid.
    if (arguments.back() == "closed")
        arguments.back() = ClosedTarget();
    else
        arguments.insert(arguments.end(), {"--target", ReachableTarget()});
    if (brokenLink.Break)
        brokenLink.Break(*this);

    const auto run = Doctor(arguments);
    // Any "fail" means exit failure and ok false. A case with only a warning, such as
    // RelayNotStartingWithTheSystem, still expects success.
    const bool failed = std::any_of(brokenLink.Statuses.begin(), brokenLink.Statuses.end(),
                                    [](const auto& AEntry) { return AEntry.second == "fail"; });
    EXPECT_EQ(failed ? ExitFailure : ExitSuccess, run.ExitCode) << run.Out << run.Err;
    // The default is the opposite of the expected value, so a report without "ok" fails the check.
    EXPECT_EQ(!failed, run.Report.value("ok", failed));
    EXPECT_EQ(HealthyWith(brokenLink.Statuses), run.Statuses()) << run.Out;
    const auto check = run.Check(brokenLink.Check);
    // A missing check stops the case here, because the lines below would throw on a null value.
    ASSERT_FALSE(check.is_null()) << run.Out;
    EXPECT_NE(check.at("hint").get<std::string>().find(brokenLink.Hint), std::string::npos) << check.dump();
    EXPECT_FALSE(check.at("detail").get<std::string>().empty());
}

// Each Name must be a valid gtest test name: letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, CliDoctorBrokenLink, ::testing::ValuesIn(BrokenLinks),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

} // namespace
