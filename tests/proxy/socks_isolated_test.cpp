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

#include <arpa/inet.h>
#include <poll.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "ClientAdmission.h"
#include "HostResolver.h"
#include "RelayOptions.h"
#include "SocksServer.h"
#include "Utils.Bin.h"
#include "platform/FileDescriptor.h"
#include "socks_fixture.h"

extern char** environ;

// Options name only the fields that differ from their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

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
            if (!RunCommand({"ip", "link", "set", "lo", "up"}) ||
                !RunCommand({"ip", "addr", "add", OutsideAddress + "/32", "dev", "lo"}))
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

#define EXPECT_CHILD_PASSES(netns, ...)                                 \
    do {                                                                \
        const int code = RunInChild(netns, __VA_ARGS__);                \
        if (code == SkipExitCode)                                       \
            GTEST_SKIP() << "needs root for a network namespace";       \
        EXPECT_EQ(code, 0) << "the child's failures are printed above"; \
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
            client.Send(GreetingNoAuth() + (from == OutsideAddress ? ConnectIPv4(198, 51, 100, 1, port)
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
        // A name with control characters in it is refused before any lookup (socks_server_test).
        const std::string names[] = {"no-such-host.invalid", "no-such-host_1.invalid."};
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            TSocket client = TSocket::Connect(server.ListeningPort());
            client.Send(GreetingNoAuth() + ConnectName(name, 443));
            EXPECT_EQ(client.Receive(4), Bytes({0x05, 0x00, 0x05, 0x04}));
            EXPECT_TRUE(client.AtEof());
            EXPECT_TRUE(logs.WaitLog("Remote connect: " + name + ": 443"));
        }
        EXPECT_TRUE(logs.WaitLogPrefix("Error remote connect: ", 2));
        EXPECT_TRUE(logs.WaitLog("KKT disconnected", 2));
    });
}

// A name server inside the namespace, at the address the system's resolver asks: it takes
// queries and answers one only when told to, with 127.0.0.1.
class TSlowNameServer {
public:
    TSlowNameServer()
    {
        std::string address = "127.0.0.1";
        std::ifstream config("/etc/resolv.conf");
        for (std::string key, value; config >> key;) {
            std::getline(config, value);
            if (key == "nameserver") {
                value.erase(0, value.find_first_not_of(" \t"));
                in_addr probe{};
                if (inet_pton(AF_INET, value.c_str(), &probe) == 1) {
                    address = value;
                    break;
                }
            }
        }
        if (!address.starts_with("127."))
            RunCommand({"ip", "addr", "add", address + "/32", "dev", "lo"});
        FSocket.Reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_in bound{};
        bound.sin_family = AF_INET;
        bound.sin_port = htons(53);
        inet_pton(AF_INET, address.c_str(), &bound.sin_addr);
        if (::bind(FSocket.Get(), reinterpret_cast<sockaddr*>(&bound), sizeof(bound)) != 0)
            throw std::runtime_error("name server: cannot bind " + address + ":53");
    }

    // Waits for the next query; false when none comes.
    bool TakeQuery()
    {
        pollfd p{FSocket.Get(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(HangGuard).count())) <= 0)
            return false;
        FPeerLength = sizeof(FPeer);
        const ssize_t n = ::recvfrom(FSocket.Get(), FQuery.data(), FQuery.size(), 0,
                                     reinterpret_cast<sockaddr*>(&FPeer), &FPeerLength);
        FQuerySize = n > 12 ? static_cast<std::size_t>(n) : 0;
        return FQuerySize > 0;
    }

    // Answers the query taken last with A records, in the order given.
    void Answer(const std::vector<std::array<std::uint8_t, 4>>& AAddresses = {{127, 0, 0, 1}})
    {
        std::size_t end = 12; // the question: labels, then type and class
        while (end < FQuerySize && FQuery[end] != 0)
            end += std::size_t{1} + FQuery[end];
        end += 1 + 4;
        TBytes reply(FQuery.begin(), FQuery.begin() + static_cast<std::ptrdiff_t>(end));
        reply[2] = 0x81; // a response, recursion desired and available, no error
        reply[3] = 0x80;
        reply[6] = 0, reply[7] = static_cast<std::uint8_t>(AAddresses.size());
        reply[8] = reply[9] = reply[10] = reply[11] = 0;
        for (const auto& address : AAddresses)
            reply = reply +
                    Bytes({0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, address[0], address[1], address[2], address[3]});
        ::sendto(FSocket.Get(), reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&FPeer), FPeerLength);
    }

private:
    platform::TFileDescriptor FSocket;
    std::array<std::uint8_t, 512> FQuery{};
    std::size_t FQuerySize = 0;
    sockaddr_storage FPeer{};
    socklen_t FPeerLength = 0;
};

TEST(SocksIsolated, SlowNameLookupHoldsUpNoOtherClientAndStopDoesNotWaitForIt)
{
    EXPECT_CHILD_PASSES(true, [] {
        TSlowNameServer names;
        TLogCapture logs;
        TTarget target(TTarget::Echo());
        TSocksServer server;
        server.SetDefaultPort(0);
        server.SetActive(true);

        TSocket slow = TSocket::Connect(server.ListeningPort());
        slow.Send(GreetingNoAuth() + ConnectName("slow-lookup.test", target.Port()));
        ASSERT_TRUE(names.TakeQuery());

        // While that lookup hangs, others are served.
        TSocket quick = OpenRelay(server.ListeningPort(), target.Port());
        quick.Send(Bytes("quick"));
        EXPECT_EQ(quick.Receive(5), Bytes("quick"));

        names.Answer();
        EXPECT_EQ(slow.Receive(2 + 4), Bytes({0x05, 0x00}) + SuccessReplyPrefix());
        EXPECT_EQ(slow.Receive(6).size(), 6u);
        slow.Send(Bytes("late"));
        EXPECT_EQ(slow.Receive(4), Bytes("late"));

        TSocket stuck = TSocket::Connect(server.ListeningPort());
        stuck.Send(GreetingNoAuth() + ConnectName("never-answered.test", target.Port()));
        ASSERT_TRUE(names.TakeQuery());
        EXPECT_EQ(stuck.Receive(2), Bytes({0x05, 0x00}));
        server.SetActive(false);
        EXPECT_TRUE(stuck.AtEof());
        EXPECT_EQ(logs.CountLog("KKT disconnected"), 3);
    });
}

// The child's namespace (near: the relay) joined by a veth pair to a second one (far), near at
// NearAddress, far at FarAddress. Packets from near to DroppedAddress go out on the link and are
// dropped by the far side (they carry another station's hardware address): a host that never
// answers. The calling thread steps into the far namespace for what InFar runs; sockets keep the
// namespace they were made in.
class TVethLink {
public:
    static constexpr const char* NearAddress = "10.98.0.1";
    static constexpr const char* FarAddress = "10.98.0.2";
    static constexpr const char* DroppedAddress = "10.98.0.3";

    template <class F>
    auto InFar(F&& AWork)
    {
        Enter(FFar);
        struct TBack {
            TVethLink& Link;
            ~TBack() { Link.Enter(Link.FNear); }
        } back{*this};
        return AWork();
    }

    TVethLink() { Open(); }

private:
    void Open()
    {
        FNear.Reset(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC));
        if (::unshare(CLONE_NEWNET) != 0)
            throw std::runtime_error("unshare failed");
        FFar.Reset(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC));
        Enter(FNear);
        const std::string farPath = fmt::format("/proc/{}/fd/{}", ::getpid(), FFar.Get());
        Run({"ip", "link", "add", "vnear", "type", "veth", "peer", "name", "vfar"});
        Run({"ip", "link", "set", "vfar", "netns", farPath});
        Run({"ip", "addr", "add", std::string(NearAddress) + "/24", "dev", "vnear"});
        Run({"ip", "link", "set", "vnear", "up"});
        Run({"ip", "neigh", "add", DroppedAddress, "lladdr", "02:00:00:00:00:99", "dev", "vnear", "nud", "permanent"});
        InFar([] {
            Run({"ip", "link", "set", "lo", "up"});
            Run({"ip", "addr", "add", std::string(FarAddress) + "/24", "dev", "vfar"});
            Run({"ip", "link", "set", "vfar", "up"});
        });
    }

public:
    // The far end of the cable pulled: nothing crosses the link any more, and nothing says so.
    void Cut()
    {
        InFar([] { Run({"ip", "link", "set", "vfar", "down"}); });
    }

private:
    static void Run(std::vector<std::string> AArgs)
    {
        const std::string line = fmt::format("{}", fmt::join(AArgs, " "));
        if (!RunCommand(std::move(AArgs)))
            throw std::runtime_error("failed: " + line);
    }
    void Enter(const platform::TFileDescriptor& ANamespace)
    {
        if (::setns(ANamespace.Get(), CLONE_NEWNET) != 0)
            throw std::runtime_error("setns failed");
    }

    platform::TFileDescriptor FNear;
    platform::TFileDescriptor FFar;
};

using SteadyClock = std::chrono::steady_clock;

std::chrono::milliseconds Since(SteadyClock::time_point AStart)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - AStart);
}

// Real time, on the short values below; the margin is for a busy machine, never a measurement.
constexpr auto TimingMargin = std::chrono::seconds(5);

TEST(SocksIsolated, ConnectTimeoutAnswersATargetThatNeverAnswersWith0504)
{
    EXPECT_CHILD_PASSES(true, [] {
        TVethLink link;
        TLogCapture logs;
        TSocksServer server;
        server.SetDefaultPort(0);
        server.SetOptions({.ConnectTimeoutSeconds = 1});
        server.SetActive(true);

        TSocket client = TSocket::Connect(server.ListeningPort());
        const auto start = SteadyClock::now();
        client.Send(GreetingNoAuth() + ConnectIPv4(10, 98, 0, 3, 443));
        EXPECT_EQ(client.Receive(4), Bytes({0x05, 0x00, 0x05, 0x04}));
        const auto took = Since(start);
        std::printf("05 04 after %lld ms (ConnectTimeout=1)\n", static_cast<long long>(took.count()));
        EXPECT_GE(took, std::chrono::milliseconds(900));
        EXPECT_LT(took, std::chrono::seconds(1) + TimingMargin);
        EXPECT_TRUE(client.AtEof());
        EXPECT_TRUE(logs.WaitLog("Error remote connect: " + asio::error_code(asio::error::timed_out).message()));
    });
}

TEST(SocksIsolated, ConnectTimeoutMovesOnToTheNextAddressOfAName)
{
    EXPECT_CHILD_PASSES(true, [] {
        TVethLink link;
        TSlowNameServer names;
        TLogCapture logs;
        const auto target =
            link.InFar([] { return std::make_unique<TTarget>(TTarget::Echo(), TVethLink::FarAddress); });
        TSocksServer server;
        server.SetDefaultPort(0);
        server.SetOptions({.ConnectTimeoutSeconds = 1});
        server.SetActive(true);

        TSocket client = TSocket::Connect(server.ListeningPort());
        client.Send(GreetingNoAuth() + ConnectName("two-addresses.test", target->Port()));
        ASSERT_TRUE(names.TakeQuery());
        const auto start = SteadyClock::now();
        // The dead address first: both are on the link's network, so the system keeps this order.
        names.Answer({{10, 98, 0, 3}, {10, 98, 0, 2}});
        EXPECT_EQ(client.Receive(2 + 4), Bytes({0x05, 0x00}) + SuccessReplyPrefix());
        EXPECT_EQ(client.Receive(6).size(), 6u);
        const auto took = Since(start);
        std::printf("relayed after %lld ms (ConnectTimeout=1, first address dead)\n",
                    static_cast<long long>(took.count()));
        EXPECT_GE(took, std::chrono::milliseconds(900)) << "the first address was not tried";
        EXPECT_LT(took, std::chrono::seconds(1) + TimingMargin);
        client.Send(Bytes("through"));
        EXPECT_EQ(client.Receive(7), Bytes("through"));
        EXPECT_EQ(logs.CountLog("Error remote connect: " + asio::error_code(asio::error::timed_out).message()), 0);
    });
}

// Keepalive with short values: the peer counts as dead 1 + 1 x 2 = 3 s after the last answer, or
// after the relay armed keepalive, a moment after relaying started, where that came later.
const TRelayOptions ShortKeepAlive{.KeepAliveSeconds = 1, .KeepAliveIntervalSeconds = 1, .KeepAliveProbes = 2};
constexpr auto ShortDeadAfter = std::chrono::seconds(3);

TEST(SocksIsolated, KeepAliveClosesBothSidesWhenTheLinkGoesDead)
{
    const struct {
        const char* Name;
        bool ClientFar;   // false: the client is on the relay's side of the link
        bool TargetFar;   // false: the target is on the relay's side of the link
        bool TargetSends; // once the link is cut, more than the client's side can hold unsent
        const char* Line;
    } cases[] = {
        {"client and target behind the link, both quiet", true, true, false, " not answering, connection closed: "},
        {"the client alone behind the link, quiet", true, false, false, "KKT not answering, connection closed: "},
        {"the target alone behind the link, quiet", false, true, false, "Remote not answering, connection closed: "},
        {"data in flight to a dead client", true, false, true, "KKT not answering, connection closed: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_CHILD_PASSES(true, [&c] {
            TVethLink link;
            TLogCapture logs;
            std::atomic<bool> cut{false};
            // Answers the client's first byte, then, once the link is cut, sends if told to.
            const TTarget::TServe serve = [&cut, &c](TSocket& AConnection) {
                try {
                    AConnection.Send(AConnection.Receive(1));
                    const auto deadline = SteadyClock::now() + HangGuard;
                    while (!cut && SteadyClock::now() < deadline)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    if (c.TargetSends)
                        AConnection.Send(Pattern(std::size_t{64} * 1024, 7));
                    AConnection.ReceiveAll();
                } catch (const std::exception&) {
                    // The relay has closed its side: what this side sends has nowhere to go.
                }
            };
            const auto target =
                c.TargetFar ? link.InFar([&] { return std::make_unique<TTarget>(serve, TVethLink::FarAddress); })
                            : std::make_unique<TTarget>(serve, TVethLink::NearAddress);
            TSocksServer server;
            server.SetDefaultPort(0);
            server.SetOptions(ShortKeepAlive);
            server.SetActive(true);

            const std::uint16_t relayPort = server.ListeningPort();
            const auto connect = [relayPort] { return TSocket::Connect(relayPort, TVethLink::NearAddress); };
            TSocket client = c.ClientFar ? link.InFar(connect) : connect();
            client.Send(GreetingNoAuth() + (c.TargetFar ? ConnectIPv4(10, 98, 0, 2, target->Port())
                                                        : ConnectIPv4(10, 98, 0, 1, target->Port())));
            ASSERT_EQ(client.Receive(2 + 4), Bytes({0x05, 0x00}) + SuccessReplyPrefix());
            ASSERT_EQ(client.Receive(6).size(), 6u);
            client.Send(Bytes("x"));
            ASSERT_EQ(client.Receive(1), Bytes("x"));

            link.Cut();
            const auto start = SteadyClock::now();
            cut = true;
            EXPECT_TRUE(logs.WaitLogPrefix("KKT disconnected"));
            const auto took = Since(start);
            std::printf("both sides closed %lld ms after the link was cut (dead after 3 s)\n",
                        static_cast<long long>(took.count()));
            EXPECT_LT(took, ShortDeadAfter + TimingMargin);
            int deadLines = 0;
            for (const auto& line : logs.Log()) {
                if (line.find(c.Line) != std::string::npos) {
                    ++deadLines;
                    std::printf("%s\n", line.c_str());
                }
            }
            EXPECT_EQ(deadLines, 1) << "one line for the dead peer in:\n"
                                    << fmt::format("{}", fmt::join(logs.Log(), "\n"));
            if (!c.TargetFar) {
                EXPECT_TRUE(logs.WaitLogPrefix("KKT not answering, connection closed: 10.98.0.2:"));
            }
        });
    }
}

int ThreadCount()
{
    std::ifstream status("/proc/self/status");
    for (std::string key; status >> key;) {
        if (key == "Threads:") {
            int count = 0;
            status >> count;
            return count;
        }
    }
    return -1;
}

TEST(SocksIsolated, AFloodOfNamesLeavesTheThreadCountBoundedAndOthersServed)
{
    // More clients with names than the resolver runs and queues together.
    constexpr TResolverLimits Limits;
    constexpr int Served = static_cast<int>(Limits.Threads + Limits.QueueLength);
    constexpr int Clients = Served + 40;
    constexpr int LookupThreads = static_cast<int>(Limits.Threads);
    EXPECT_CHILD_PASSES(true, [] {
        // The lookups hang for the whole test instead of giving up after the usual few seconds.
        ::setenv("RES_OPTIONS", "timeout:30 attempts:1", 1);
        TSlowNameServer names; // never answers
        TLogCapture logs;
        TTarget target(TTarget::Echo());
        TSocksServer server;
        server.SetDefaultPort(0);
        server.SetActive(true);
        TSocket other = OpenRelay(server.ListeningPort(), target.Port());
        other.Send(Bytes("before"));
        ASSERT_EQ(other.Receive(6), Bytes("before"));
        const int threadsBefore = ThreadCount();

        std::vector<TSocket> flood;
        for (int i = 0; i < Clients; ++i) {
            flood.push_back(TSocket::Connect(server.ListeningPort()));
            flood.back().Send(GreetingNoAuth() + ConnectName(fmt::format("flood-{}.test", i), 443));
        }
        EXPECT_TRUE(
            logs.WaitLog(std::string("Error remote connect: ") + THostResolver::QueueFullError, Clients - Served));
        EXPECT_LE(ThreadCount(), threadsBefore + LookupThreads);
        other.Send(Bytes("during"));
        EXPECT_EQ(other.Receive(6), Bytes("during"));
        // A name that is an address needs no lookup, so a full pool does not refuse it.
        TSocket literal = TSocket::Connect(server.ListeningPort());
        literal.Send(GreetingNoAuth() + ConnectName("127.0.0.1", target.Port()));
        EXPECT_EQ(literal.Receive(2 + 4), Bytes({0x05, 0x00}) + SuccessReplyPrefix());
        EXPECT_EQ(literal.Receive(6).size(), 6u);
        literal.Send(Bytes("literal"));
        EXPECT_EQ(literal.Receive(7), Bytes("literal"));

        server.SetActive(false); // does not wait for the lookups that hang
        for (auto& client : flood) {
            const TBytes got = client.ReceiveAll();
            EXPECT_TRUE(got == Bytes({0x05, 0x00}) || got == Bytes({0x05, 0x00, 0x05, 0x04}));
        }
    });
}

TEST(SocksIsolated, WithoutDescriptorsForPipesBulkDataIsCopiedInstead)
{
    EXPECT_CHILD_PASSES(false, [] {
        TTarget target(TTarget::Echo());
        TSocksServer server;
        server.SetDefaultPort(0);
        server.SetActive(true);
        TSocket client = OpenRelay(server.ListeningPort(), target.Port());
        // No descriptor more for anyone: a pipe cannot be made.
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        int open = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            ++open;
        limit.rlim_cur = static_cast<rlim_t>(open - 1); // the listing's own descriptor is closed again
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
        int probe[2];
        ASSERT_NE(::pipe(probe), 0);

        const TBytes data = Pattern(3 * 1024 * 1024 + 1, 41);
        std::thread writer([&] { client.Send(data); });
        const TBytes back = client.Receive(data.size());
        writer.join();
        EXPECT_EQ(Digest(back), Digest(data));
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
