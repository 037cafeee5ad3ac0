// Relay tests that change their process: each runs in a child of its own, in a fresh network
// namespace (a client address outside the local networks, no way out for name lookups) or with a
// lowered open-file limit.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "ClientAdmission.h"
#include "SocksServer.h"
#include "Utils.Bin.h"
#include "socks_fixture.h"

extern char** environ;

using namespace sockstest;

namespace {

constexpr int SkipExitCode = 77;
const std::string OutsideAddress = "198.51.100.1"; // a documentation range: not a local network

bool RunCommand(std::vector<std::string> AArgs)
{
    std::vector<char*> argv;
    for (auto& arg : AArgs)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs ABody in a child process; with ANetns inside a new network namespace whose loopback
// interface is up and also carries OutsideAddress. Returns the child's exit code.
int RunInChild(bool ANetns, const std::function<void()>& ABody)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (ANetns) {
            if (unshare(CLONE_NEWNET) != 0)
                _exit(SkipExitCode);
            if (!RunCommand({"ip", "link", "set", "lo", "up"})
                || !RunCommand({"ip", "addr", "add", OutsideAddress + "/32", "dev", "lo"}))
                _exit(SkipExitCode);
        }
        try {
            ABody();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "raised: " << e.what();
        }
        std::fflush(nullptr);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

#define EXPECT_CHILD_PASSES(netns, ...)                                                         \
    do {                                                                                          \
        const int code = RunInChild(netns, __VA_ARGS__);                                              \
        if (code == SkipExitCode)                                                                 \
            GTEST_SKIP() << "needs root for a network namespace";                                 \
        EXPECT_EQ(code, 0) << "the child's failures are printed above";                           \
    } while (false)

TEST(SocksIsolated, ClientsOutsideTheLocalNetworksAreRefused)
{
    EXPECT_CHILD_PASSES(true, [] {
        TLogCapture logs;
        TSocksServer server;
        server.SetDefaultPort(0);
        server.SetActive(true);

        TSocket outsider = TSocket::Connect(server.ListeningPort(), OutsideAddress, OutsideAddress);
        EXPECT_TRUE(outsider.AtEof());
        EXPECT_TRUE(logs.WaitLog("Client refused: " + OutsideAddress));

        TSocket local = TSocket::Connect(server.ListeningPort());
        local.Send(GreetingNoAuth());
        EXPECT_EQ(local.Receive(2), Bytes({0x05, 0x00}));
        EXPECT_TRUE(logs.WaitLogPrefix("KKT connected: 127.0.0.1:"));
        for (const auto& line : logs.Log())
            EXPECT_EQ(line.find(OutsideAddress + ":"), std::string::npos) << line;
    });
}

TEST(SocksIsolated, LoopbackTargetsAreOnlyForLoopbackClients)
{
    EXPECT_CHILD_PASSES(true, [] {
        TLogCapture logs;
        TTarget target(TTarget::Echo(), "0.0.0.0");
        const std::uint16_t port = target.Port();
        TSocksServer server;
        std::vector<std::string> errors;
        server.SetAdmission(TClientAdmission::FromSetting(OutsideAddress + "/24", errors));
        server.SetDefaultPort(0);
        server.SetActive(true);

        const TBytes refused[] = {
            ConnectIPv4(127, 0, 0, 1, port),
            ConnectIPv4(127, 1, 2, 3, port),
            ConnectIPv4(0, 0, 0, 0, port),
            ConnectName("localhost", port),
        };
        for (const auto& request : refused) {
            SCOPED_TRACE(BytesToHex(request));
            TSocket client = TSocket::Connect(server.ListeningPort(), OutsideAddress, OutsideAddress);
            client.Send(GreetingNoAuth() + request);
            EXPECT_EQ(client.Receive(4), Bytes({0x05, 0x00, 0x05, 0x02}));
            EXPECT_TRUE(client.AtEof());
            EXPECT_TRUE(logs.WaitLog("SocksError: (2) " + BytesToHex(request)));
        }

        // Other targets are fine for it, and loopback targets for a loopback client.
        for (const std::string from : {OutsideAddress, std::string("127.0.0.1")}) {
            SCOPED_TRACE(from);
            TSocket client = TSocket::Connect(server.ListeningPort(), from, from);
            client.Send(GreetingNoAuth()
                        + (from == OutsideAddress ? ConnectIPv4(198, 51, 100, 1, port)
                                                  : ConnectIPv4(127, 0, 0, 1, port)));
            EXPECT_EQ(client.Receive(2 + 4), Bytes({0x05, 0x00}) + SuccessReplyPrefix());
            EXPECT_EQ(client.Receive(6).size(), 6u);
            client.Send(Bytes("through"));
            EXPECT_EQ(client.Receive(7), Bytes("through"));
        }
    });
}

TEST(SocksIsolated, UnresolvableNameGets0504)
{
    // Inside the namespace no resolver can be reached: nothing leaves this host.
    EXPECT_CHILD_PASSES(true, [] {
        TLogCapture logs;
        TSocksServer server;
        server.SetDefaultPort(0);
        server.SetActive(true);
        TSocket client = TSocket::Connect(server.ListeningPort());
        client.Send(GreetingNoAuth() + ConnectName("no-such-host.invalid", 443));
        EXPECT_EQ(client.Receive(4), Bytes({0x05, 0x00, 0x05, 0x04}));
        EXPECT_TRUE(client.AtEof());
        EXPECT_TRUE(logs.WaitLog("Remote connect: no-such-host.invalid: 443"));
        EXPECT_TRUE(logs.WaitLogPrefix("Error remote connect: "));
        client.Close();
        EXPECT_TRUE(logs.WaitLog("KKT disconnected"));
    });
}

int OpenDescriptors()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

TEST(SocksIsolated, OutOfDescriptorsPausesAcceptingAndThenServesAgain)
{
    EXPECT_CHILD_PASSES(false, [] {
        TLogCapture logs;
        TTarget target(TTarget::Echo());
        TSocksServer server;
        server.SetDefaultPort(0);
        server.SetActive(true);
        TSocket relaying = OpenRelay(server.ListeningPort(), target.Port());
        relaying.Send(Bytes("first")); // a round trip: the target has taken the connection
        ASSERT_EQ(relaying.Receive(5), Bytes("first"));

        rlimit limit{};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
        limit.rlim_cur = static_cast<rlim_t>(OpenDescriptors() + 16);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);

        TSocket waiting(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ASSERT_TRUE(waiting.Valid());
        std::vector<int> fillers;
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            fillers.push_back(fd);
        ASSERT_EQ(errno, EMFILE);

        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(server.ListeningPort());
        ASSERT_EQ(::connect(waiting.Fd(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        waiting.Send(GreetingNoAuth());
        // The server cannot take it yet, but what it already serves goes on.
        EXPECT_TRUE(waiting.Quiet(std::chrono::milliseconds(300)));
        relaying.Send(Bytes("still here"));
        EXPECT_EQ(relaying.Receive(10), Bytes("still here"));

        for (const int fd : fillers)
            ::close(fd);
        EXPECT_EQ(waiting.Receive(2), Bytes({0x05, 0x00}));
        waiting.Send(ConnectIPv4(127, 0, 0, 1, target.Port()));
        EXPECT_EQ(waiting.Receive(4), SuccessReplyPrefix());
        EXPECT_TRUE(server.Active());
    });
}

} // namespace
