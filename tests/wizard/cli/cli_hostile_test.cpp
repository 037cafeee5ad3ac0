// orvane-cli against what a shop's network and a broken or hostile register can send: texts that
// are not UTF-8 (a register's description and serial number, a driver's refusal, an adapter's
// name), a flood of made-up announcements, and a log it cannot write. Each run must end within its
// limit with the real register found and every text shown, bad bytes as U+FFFD.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "CliProcess.h"
#include "DatagramSender.h"
#include "FreePort.h"
#include "TestNetns.h"
#include "cli/CliOptions.h"
#include "kktlink/LinkProtocol.h"
#include "platform/FileDescriptor.h"
#include "platform/Utf8Text.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Time allowed for a command that talks to one register; a run that goes past it is reported as
// timed out, not awaited forever.
constexpr auto QuickLimit = 30s;
// A search lasts at least 10 s; the limit only catches a hang.
constexpr auto SearchLimit = 60s;

// The UTF-8 bytes of U+FFFD, the mark that every byte which is not UTF-8 must become in the
// output.
constexpr const char* Replacement = "\xEF\xBF\xBD";
// A description in a single-byte Cyrillic code page, and bytes no text has.
const std::string BadDescription = "\xCA\xCA\xD2 \xFF";
// Readable digits followed by two bytes that never occur in UTF-8, so ValidUtf8 must replace them
// while keeping the digits.
const std::string BadSerial = "0012\xFE\xFF";

// A plain byte search for one U+FFFD anywhere in the text, so the good register's name and serial
// can be checked joined into one string.
bool HasReplacement(const std::string& AText)
{
    return AText.find(Replacement) != std::string::npos;
}

// A register on a loopback port that refuses every command with a result code and a text that is
// not UTF-8, as a broken register or driver might.
class TRefusingRegister {
public:
    // Result code put into every answer; the tests never compare it and look only for the text in
    // what orvane-cli prints.
    static constexpr std::int32_t Refusal = 115;
    // Readable words mixed with bytes that are not UTF-8, so the tests can look for ValidUtf8 of
    // the whole string in the output.
    static inline const std::string RefusalText = "\xCA\xEB\xFE\xF7 refused \xFF";

    // Binds port 0 on loopback so the kernel picks a free port, then reads it back with
    // getsockname. The thread starts only after every step has succeeded, so a throw leaves no
    // thread to join.
    TRefusingRegister() : FListener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (!FListener.IsValid() || ::bind(FListener.Get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(FListener.Get(), 4) != 0 ||
            ::getsockname(FListener.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("the refusing register cannot listen");
        FPort = ntohs(address.sin_port);
        FThread = std::thread([this] { Serve(); });
    }

    ~TRefusingRegister()
    {
        // Wakes the accept; a connection still open ends when its client has gone.
        ::shutdown(FListener.Get(), SHUT_RDWR);
        // Serve returns only when accept fails, so this join also waits for an open connection's
        // read loop to see its client close.
        FThread.join();
    }

    TRefusingRegister(const TRefusingRegister&) = delete;
    TRefusingRegister& operator=(const TRefusingRegister&) = delete;

    std::uint16_t Port() const { return FPort; }

private:
    // Serves one connection at a time. It decodes request frames as bytes arrive and answers each
    // complete request with the refusal. When read returns 0 or an error it goes back to accept,
    // and a failed accept after the shutdown ends the thread.
    void Serve()
    {
        for (;;) {
            const platform::TFileDescriptor link(::accept4(FListener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!link.IsValid())
                return;
            // A new decoder for each connection, so a partial frame left by one client never joins
            // the next client's bytes.
            kktlink::TFrameDecoder decoder;
            std::uint8_t buffer[2048];
            // A request may arrive split over several reads, or several may come in one read. Feed
            // keeps the bytes, and the inner loop drains every complete frame that Next yields
            // until it yields none.
            for (ssize_t n; (n = ::read(link.Get(), buffer, sizeof(buffer))) > 0;) {
                decoder.Feed(buffer, static_cast<std::size_t>(n));
                while (const auto request = decoder.Next()) {
                    const auto answer = kktlink::EncodeFrame(
                        kktlink::MakeAnswer(*request, Refusal, kktlink::TPayloadWriter().String(RefusalText).Take()));
                    // MSG_NOSIGNAL turns a write to a client that has gone into an error instead
                    // of SIGPIPE ending the test process. The break returns to the outer read,
                    // which then sees the end.
                    if (::send(link.Get(), answer.data(), answer.size(), MSG_NOSIGNAL) < 0)
                        break;
                }
            }
        }
    }

    // Declared before FThread, so it is open before Serve starts, and the destructor's shutdown
    // and join happen while it is still open.
    platform::TFileDescriptor FListener;
    std::uint16_t FPort = 0;
    std::thread FThread;
};

class CliHostile : public ::testing::Test {
protected:
    // Link options for a register on loopback; callers splice them into the argument list after
    // the command name.
    static std::vector<std::string> Tcp(std::uint16_t APort)
    {
        return {"--ip", "127.0.0.1", "--port", std::to_string(APort)};
    }

    TCliEnvironment FEnvironment;
};

TEST_F(CliHostile, ARegistersTextsThatAreNotUtf8AreShownWithReplacementCharactersBesideTheOthers)
{
    // A free UDP port shared only by these two emulators and the search, so the search hears no
    // other announcer.
    const auto AnnouncePort = std::to_string(FreePort(TPortKind::pkUdp));
    const std::vector<std::string> Announce{"--announce-to", "127.0.0.1",           "--announce-port",
                                            AnnouncePort,    "--announce-interval", "200"};
    auto BadArguments = Announce;
    BadArguments.insert(BadArguments.end(), {"--family", "w", "--description", BadDescription, "--serial", BadSerial});
    auto GoodArguments = Announce;
    GoodArguments.insert(GoodArguments.end(), {"--family", "nxp"});
    TEmulatorProcess Bad(BadArguments);
    TEmulatorProcess Good(GoodArguments);

    const auto Found = RunCli({"--json", "search", "--no-serial", "--announce-port", AnnouncePort}, SearchLimit);
    ASSERT_EQ(ExitSuccess, Found.ExitCode) << Found.Out << Found.Err;
    const auto Devices = json::parse(Found.Out).at("devices");
    ASSERT_EQ(2u, Devices.size()) << Found.Out;
    int Replaced = 0;
    for (const auto& Device : Devices) {
        const auto Name = Device.at("name").get<std::string>();
        const auto Serial = Device.at("serial_number").get<std::string>();
        // The port in the JSON tells the two emulators apart. The bad one's name and serial must
        // equal ValidUtf8 of what it was given, byte for byte.
        if (Device.at("port") == Bad.Port()) {
            ++Replaced;
            EXPECT_EQ(platform::ValidUtf8(BadDescription), Name);
            EXPECT_EQ(platform::ValidUtf8(BadSerial), Serial);
        } else {
            // Valid text must come through without any replacement, which shows the repair touches
            // only bad bytes.
            EXPECT_FALSE(HasReplacement(Name + Serial)) << Name << " " << Serial;
        }
    }
    // Exactly one device matched Bad's port; without this count a port mismatch would let the bad
    // texts go unchecked.
    EXPECT_EQ(1, Replaced) << Found.Out;

    // Both output forms pass the same checks: all of stdout must be UTF-8, and it must contain the
    // repaired serial.
    for (const bool Json : {true, false}) {
        SCOPED_TRACE(Json ? "--json" : "text");
        std::vector<std::string> Args{"identify"};
        if (Json)
            Args.insert(Args.begin(), "--json");
        const auto Link = Tcp(Bad.Port());
        Args.insert(Args.end(), Link.begin(), Link.end());
        const auto Identity = RunCli(Args, QuickLimit);
        ASSERT_FALSE(Identity.TimedOut);
        EXPECT_NE(-1, Identity.ExitCode) << "ended by a signal";
        EXPECT_TRUE(platform::IsUtf8(Identity.Out)) << Identity.Out;
        if (Json)
            EXPECT_EQ(platform::ValidUtf8(BadSerial), json::parse(Identity.Out).at("serial_number")) << Identity.Out;
        else
            EXPECT_NE(Identity.Out.find("Заводской номер: " + platform::ValidUtf8(BadSerial)), std::string::npos)
                << Identity.Out;
    }
}

// Runs three commands, each in both output forms, against a register that refuses every request.
// Each run must end with ExitFailure, not hang or die, and the repaired refusal text must appear.
// With --json it goes in stdout's error field; in text form it goes to stderr, which must be
// UTF-8.
TEST_F(CliHostile, ARefusalTextThatIsNotUtf8EndsEachCommandWithTheRefusal)
{
    TRefusingRegister Register;
    const auto Expected = platform::ValidUtf8(TRefusingRegister::RefusalText);
    const std::vector<std::vector<std::string>> Commands{
        {"identify"}, {"read"}, {"setup", "--type", "ethernet", "--dhcp"}};
    for (const auto& Command : Commands) {
        for (const bool Json : {true, false}) {
            SCOPED_TRACE(Command.front() + (Json ? " --json" : ""));
            std::vector<std::string> Args = Command;
            const auto Link = Tcp(Register.Port());
            // The link options go right after the command name, ahead of the command's own
            // options; --json is put before the command.
            Args.insert(Args.begin() + 1, Link.begin(), Link.end());
            if (Json)
                Args.insert(Args.begin(), "--json");
            const auto Run = RunCli(Args, QuickLimit);
            ASSERT_FALSE(Run.TimedOut);
            EXPECT_EQ(ExitFailure, Run.ExitCode) << "-1 is a signal\n" << Run.Out << Run.Err;
            if (Json) {
                const auto Error = json::parse(Run.Out).at("error").get<std::string>();
                EXPECT_NE(Error.find(Expected), std::string::npos) << Run.Out;
            } else {
                EXPECT_TRUE(platform::IsUtf8(Run.Err)) << Run.Err;
                EXPECT_NE(Run.Err.find(Expected), std::string::npos) << Run.Err;
            }
        }
    }
}

TEST_F(CliHostile, ALogThatCannotBeWrittenIsSaidOnceAndTheCommandGoesOn)
{
    TEmulatorProcess Register({"--family", "w"});
    const auto Folder = FEnvironment.Folder();
    // A regular file, so a log path under it can never be opened as a folder.
    std::ofstream(Folder + "/file") << "a file, not a folder\n";
    struct TCase {
        const char* Name;
        std::string Log;
    };
    const std::vector<TCase> Cases{
        {"a folder", Folder},
        {"inside a file", Folder + "/file/orvane.log"},
        {"two missing folders deep", Folder + "/none/none/orvane.log"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::vector<std::string> Args{"--log", Case.Log, "identify"};
        const auto Link = Tcp(Register.Port());
        Args.insert(Args.end(), Link.begin(), Link.end());
        const auto Run = RunCli(Args, QuickLimit);
        EXPECT_EQ(ExitSuccess, Run.ExitCode) << Run.Err;
        // rfind with position 0 is 0 only when stderr begins with the prefix. The trailing ": "
        // requires a reason after the path.
        EXPECT_EQ(0u, Run.Err.rfind("orvane-cli: the log is not written to " + Case.Log + ": ", 0)) << Run.Err;
        // Exactly one newline on stderr: the log failure is reported once, and nothing else is
        // printed there.
        EXPECT_EQ(1, std::count(Run.Err.begin(), Run.Err.end(), '\n')) << Run.Err;
    }

    // A path with one missing folder must succeed with nothing on stderr, where the case two
    // folders deep above is refused.
    const auto Written = RunCli({"--log", Folder + "/new/orvane.log", "identify", "--ip", "127.0.0.1", "--port",
                                 std::to_string(Register.Port())},
                                QuickLimit);
    EXPECT_EQ(ExitSuccess, Written.ExitCode);
    EXPECT_TRUE(Written.Err.empty()) << Written.Err;
}

// In a network namespace of the test's own: the announcement port is the real one, and every
// address of 127.0.0.0/8 refuses at once where nothing listens.
class CliHostileNetwork : public CliHostile {
protected:
    void SetUp() override
    {
        // The skip comes before the namespace is made, so FPc stays null in a skipped test.
        if (!RunningAsRoot())
            GTEST_SKIP() << "needs root: network namespaces";
        FPc = std::make_unique<TTestNetns>();
    }

    // Returns once orvane-cli's search has bound the announcement port in the namespace.
    void WaitUntilListening() const
    {
        const auto Deadline = std::chrono::steady_clock::now() + QuickLimit;
        bool Taken = false;
        while (!Taken && std::chrono::steady_clock::now() < Deadline) {
            FPc->Run([&] {
                // Probes by binding the announcement port inside the namespace. EADDRINUSE means
                // the search holds it; a successful bind means not yet, and the probe closes at
                // once so it does not keep the port from the search.
                const platform::TFileDescriptor Probe(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
                sockaddr_in Address{};
                Address.sin_family = AF_INET;
                Address.sin_port = htons(16327);
                Taken = ::bind(Probe.Get(), reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) != 0 &&
                        errno == EADDRINUSE;
            });
            if (!Taken)
                std::this_thread::sleep_for(20ms);
        }
        // An ASSERT in a helper returns only from the helper; the test then goes on and fails on
        // its own checks.
        ASSERT_TRUE(Taken) << "the search never listened";
    }

    // The test's own network namespace. Commands, emulators and sends pass its Path or run inside
    // Run to act in it.
    std::unique_ptr<TTestNetns> FPc;
};

// A made-up announcement: serial N, at an address of loopback where nothing listens.
std::string MadeUp(int AN)
{
    return "SN:FAKE" + std::to_string(AN) + ";IP:127.0." + std::to_string(AN / 250 % 250 + 1) + "." +
           std::to_string(AN % 250 + 1) + "; port:" + std::to_string(7000 + AN % 1000);
}

TEST_F(CliHostileNetwork, AFloodOfMadeUpAnnouncementsDoesNotLockTheRealRegisterOut)
{
    // The search starts and binds first, so every announcement below reaches it.
    TCliProcess Search({"--json", "search", "--no-serial"}, FPc->Path());
    WaitUntilListening();

    // More made-up registers than the search keeps candidates, all before the real one speaks,
    // and many serial numbers for one address, which is one candidate.
    constexpr int Burst = 3000;
    FPc->Run([&] {
        TDatagramSender Sender(16327);
        for (int N = 0; N < Burst; ++N) {
            Sender.Send(MadeUp(N));
            // The same address and port with a new serial each time; the existing comment counts
            // all of these as one candidate.
            Sender.Send("SN:SAME" + std::to_string(N) + ";IP:127.0.0.1; port:7001");
            // Paced so that the listener's receive buffer does not drop most of it.
            if (N % 50 == 0)
                std::this_thread::sleep_for(1ms);
        }
    });
    // The flood goes on in a second thread while the real register announces, so the real
    // announcements compete with fresh made-up ones for the whole search.
    std::atomic<bool> Stop{false};
    std::thread Flood([&] {
        FPc->Run([&] {
            TDatagramSender Sender(16327);
            for (int N = Burst; !Stop; ++N) {
                Sender.Send(MadeUp(N));
                if (N % 5 == 0)
                    std::this_thread::sleep_for(20ms);
            }
        });
    });
    TEmulatorProcess Register({"--family", "w", "--address", "127.0.0.1", "--port", "7778", "--announce-to",
                               "127.0.0.1", "--announce-interval", "200"},
                              FPc->Path());
    const auto Found = Search.Wait(SearchLimit);
    // Set only after the search has ended, so the flood covers all of the search.
    Stop = true;
    Flood.join();

    ASSERT_FALSE(Found.TimedOut);
    ASSERT_EQ(ExitSuccess, Found.ExitCode) << Found.Out << Found.Err;
    const auto Devices = json::parse(Found.Out).at("devices");
    // The made-up addresses refuse at once, per the namespace's rules, so the only device that may
    // be listed is the emulator at port 7778.
    ASSERT_EQ(1u, Devices.size()) << Found.Out;
    EXPECT_EQ("00001770100042", Devices[0].at("serial_number"));
    EXPECT_EQ("127.0.0.1:7778", Devices[0].at("connection"));
}

TEST_F(CliHostileNetwork, AnAdapterNameThatIsNotUtf8IsListedWithReplacementCharacters)
{
    // The alias ends in two bytes that never occur in UTF-8.
    const std::string Alias = "Remote NDIS \xFF\xFE";
    // One end of a veth pair stands in for the register's USB adapter; its peer stays down.
    ASSERT_EQ(0, FPc->Exec({"ip", "link", "add", "kktbad0", "type", "veth", "peer", "name", "kktbad0p"}).first);
    ASSERT_EQ(0, FPc->Exec({"ip", "link", "set", "kktbad0", "alias", Alias}).first);
    ASSERT_EQ(0, FPc->Exec({"ip", "link", "set", "kktbad0", "up"}).first);

    const auto Run = RunCli({"--json", "search", "--no-serial"}, SearchLimit, FPc->Path());
    // No register answers in the namespace, so the search fails, but its JSON still lists the
    // adapters.
    EXPECT_EQ(ExitFailure, Run.ExitCode) << Run.Out << Run.Err;
    const auto Result = json::parse(Run.Out);
    EXPECT_EQ(json::array(), Result.at("devices"));
    // The list must hold this adapter alone, with its alias repaired.
    EXPECT_EQ(json::array({platform::ValidUtf8(Alias)}), Result.at("adapters")) << Run.Out;
}

} // namespace
