#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include <fmt/format.h>

#include "FerrolinkError.h"
#include "FreePort.h"
#include "SocksServer.h"
#include "Utils.Bin.h"
#include "socks_fixture.h"

using namespace sockstest;

namespace {

class SocksServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Server.SetDefaultPort(0);
        Server.SetActive(true);
        ASSERT_NE(Server.ListeningPort(), 0);
    }

    std::uint16_t Port() const { return Server.ListeningPort(); }

    // Greeting answered with 05 00.
    TSocket Greeted()
    {
        TSocket client = TSocket::Connect(Port());
        client.Send(GreetingNoAuth());
        EXPECT_EQ(client.Receive(2), Bytes({0x05, 0x00}));
        return client;
    }

    TLogCapture Logs; // before the server: it outlives every post
    TSocksServer Server;
};

struct TRefusal {
    const char* Name;
    TBytes Sent;
    TBytes Reply;
    std::string Logged;
};

TEST_F(SocksServerTest, GreetingsAnsweredAsTheMethodsSay)
{
    const TRefusal cases[] = {
        {"no authentication", Bytes({0x05, 0x01, 0x00}), Bytes({0x05, 0x00}), ""},
        {"version 4", Bytes({0x04, 0x01, 0x00}), Bytes({0x05, 0x00}), ""},
        {"00 among others", Bytes({0x05, 0x03, 0x02, 0x01, 0x00}), Bytes({0x05, 0x00}), ""},
        {"no 00 offered", Bytes({0x05, 0x02, 0x01, 0x02}), Bytes({0x05, 0xFF}),
         "Error: Method not supported: 05 02 01 02"},
        {"no methods", Bytes({0x05, 0x00}), Bytes({0x05, 0xFF}), "Error: Method not supported: 05 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TSocket client = TSocket::Connect(Port());
        client.Send(c.Sent);
        EXPECT_EQ(client.Receive(2), c.Reply);
        if (c.Logged.empty()) {
            EXPECT_TRUE(client.Quiet(std::chrono::milliseconds(20)));
        } else {
            EXPECT_TRUE(client.AtEof());
            EXPECT_TRUE(Logs.WaitLog(c.Logged));
        }
    }
}

TEST_F(SocksServerTest, RequestsRefusedWithTheirCode)
{
    const TRefusal cases[] = {
        {"bind", Bytes({0x05, 0x02, 0x00, 0x01, 0x7F, 0x00, 0x00, 0x01, 0x00, 0x50}), Bytes({0x05, 0x07}),
         "SocksError: (7) 05 02 00 01 7F 00 00 01 00 50"},
        {"udp associate by name", Bytes({0x05, 0x03, 0x00, 0x03, 0x01, 'a', 0x01, 0xBB}), Bytes({0x05, 0x07}),
         "SocksError: (7) 05 03 00 03 01 61 01 BB"},
        // Answered as soon as the header is in: nothing more is waited for.
        {"IPv6", Bytes({0x05, 0x01, 0x00, 0x04}), Bytes({0x05, 0x08}), "SocksError: (8) 05 01 00 04"},
        {"unknown type", Bytes({0x05, 0x01, 0x00, 0x09}), Bytes({0x05, 0x08}), "SocksError: (8) 05 01 00 09"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TSocket client = Greeted();
        client.Send(c.Sent);
        EXPECT_EQ(client.Receive(2), c.Reply);
        EXPECT_TRUE(client.AtEof());
        EXPECT_TRUE(Logs.WaitLog(c.Logged));
    }
    EXPECT_TRUE(Logs.WaitLog("KKT disconnected", 4));
}

TEST_F(SocksServerTest, ConnectsToAnIPv4TargetAndRelaysWithTheLogTexts)
{
    std::promise<std::uint16_t> seenPort;
    TTarget target([&](TSocket& AConnection) {
        seenPort.set_value(AConnection.PeerPort());
        TTarget::Echo()(AConnection);
    });
    TSocket client = TSocket::Connect(Port());
    client.Send(GreetingNoAuth());
    ASSERT_EQ(client.Receive(2), Bytes({0x05, 0x00}));
    client.Send(ConnectIPv4(127, 0, 0, 1, target.Port()));
    const TBytes reply = client.Receive(10);
    ASSERT_EQ(reply.size(), 10u);
    const std::uint16_t outgoingPort = seenPort.get_future().get();
    EXPECT_EQ(reply, SuccessReplyPrefix() + Bytes({127, 0, 0, 1, outgoingPort >> 8, outgoingPort & 0xFF}));

    const TBytes data = Pattern(100, 7);
    client.Send(data);
    EXPECT_EQ(client.Receive(100), data);

    const std::string to = fmt::format("KKT -> (127.0.0.1:{}): 100b", target.Port());
    const std::string from = fmt::format("KKT <- (127.0.0.1:{}): 100b ", target.Port());
    ASSERT_TRUE(Logs.WaitLogEx(from));
    EXPECT_EQ(Logs.LogEx(), (std::vector<std::string>{"KKT -> Proxy: 3b", "KKT <- Proxy: 2b", "KKT -> Proxy: 10b",
                                                      "KKT <- Proxy: 10b", to, from}));
    const std::uint16_t clientPort = client.LocalPort();
    client.Close();
    ASSERT_TRUE(Logs.WaitLog("KKT disconnected"));
    EXPECT_EQ(Logs.Log(), (std::vector<std::string>{
                              fmt::format("KKT connected: 127.0.0.1:{} -> 127.0.0.1:{}", clientPort, Port()),
                              fmt::format("Remote connect: 127.0.0.1: {}", target.Port()), "KKT disconnected"}));
}

TEST_F(SocksServerTest, ConnectsToANameThroughTheResolver)
{
    TTarget target(TTarget::Echo());
    TSocket client = Greeted();
    client.Send(ConnectName("localhost", target.Port()));
    const TBytes reply = client.Receive(10);
    ASSERT_EQ(reply.size(), 10u);
    EXPECT_EQ(TBytes(reply.begin(), reply.begin() + 8), SuccessReplyPrefix() + Bytes({127, 0, 0, 1}));
    client.Send(Bytes("ping"));
    EXPECT_EQ(client.Receive(4), Bytes("ping"));
    EXPECT_TRUE(Logs.WaitLog(fmt::format("Remote connect: localhost: {}", target.Port())));
}

TEST_F(SocksServerTest, GreetingRequestAndDataInOneSegment)
{
    TTarget target(TTarget::Echo());
    TSocket client = TSocket::Connect(Port());
    client.Send(GreetingNoAuth() + ConnectIPv4(127, 0, 0, 1, target.Port()) + Bytes("early bytes"));
    EXPECT_EQ(client.Receive(2), Bytes({0x05, 0x00}));
    const TBytes reply = client.Receive(10);
    EXPECT_EQ(TBytes(reply.begin(), reply.begin() + 4), SuccessReplyPrefix());
    EXPECT_EQ(client.Receive(11), Bytes("early bytes"));
    EXPECT_TRUE(Logs.WaitLogEx(fmt::format("KKT -> (127.0.0.1:{}): 11b", target.Port())));

    // More than one read of negotiation takes: the rest waits in the socket meanwhile.
    TSocket eager = TSocket::Connect(Port());
    const TBytes data = Pattern(3000, 9);
    eager.Send(GreetingNoAuth() + ConnectIPv4(127, 0, 0, 1, target.Port()) + data);
    EXPECT_EQ(eager.Receive(2 + 10).size(), 12u);
    EXPECT_EQ(eager.Receive(data.size()), data);
}

// The relay reads a client's first bytes in the turn that takes the client: what came with the
// connection is served from that read, what comes later from the reads that follow, alike. The
// hook holds the relay before that read until the case's early bytes are there.
TEST_F(SocksServerTest, BytesSentBeforeAndAfterTheClientIsTakenAreServedAlike)
{
    TTarget target(TTarget::Echo());
    std::mutex lock;
    std::condition_variable changed;
    bool earlySent = false;
    Server.OnBeforeConnect = [&](TSocksServerContext&) {
        std::unique_lock guard(lock);
        changed.wait_for(guard, HangGuard, [&] { return earlySent; });
    };
    const TBytes negotiation = GreetingNoAuth() + ConnectIPv4(127, 0, 0, 1, target.Port());
    struct TCase {
        const char* Name;
        TBytes Early;
        TBytes Late;
    };
    const TCase cases[] = {
        {"everything early", negotiation + Bytes("abc"), {}},
        {"the greeting early", GreetingNoAuth(), ConnectIPv4(127, 0, 0, 1, target.Port()) + Bytes("abc")},
        {"nothing early", {}, negotiation + Bytes("abc")},
    };
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.Name);
        {
            std::lock_guard guard(lock);
            earlySent = false;
        }
        TSocket client = TSocket::Connect(Port());
        if (!item.Early.empty())
            client.Send(item.Early);
        {
            std::lock_guard guard(lock);
            earlySent = true;
        }
        changed.notify_all();
        if (!item.Late.empty())
            client.Send(item.Late);
        EXPECT_EQ(client.Receive(2), Bytes({0x05, 0x00}));
        const TBytes reply = client.Receive(10);
        EXPECT_EQ(TBytes(reply.begin(), reply.begin() + 4), SuccessReplyPrefix());
        EXPECT_EQ(client.Receive(3), Bytes("abc"));
    }

    // A client that ended its stream before it was taken is closed from that first read.
    {
        std::lock_guard guard(lock);
        earlySent = false;
    }
    Logs.Clear();
    TSocket gone = TSocket::Connect(Port());
    gone.ShutdownSend();
    {
        std::lock_guard guard(lock);
        earlySent = true;
    }
    changed.notify_all();
    EXPECT_TRUE(gone.AtEof());
    EXPECT_TRUE(Logs.WaitLog("KKT disconnected"));
}

TEST_F(SocksServerTest, MessagesSplitIntoSingleBytesAreParsedWhole)
{
    TTarget target(TTarget::Echo());
    TSocket client = TSocket::Connect(Port());
    const TBytes greeting = Bytes({0x05, 0x02, 0x01, 0x00});
    const TBytes request = ConnectName("localhost", target.Port());
    for (const TBytes* message : {&greeting, &request}) {
        for (const std::uint8_t byte : *message) {
            client.Send({byte});
            std::this_thread::sleep_for(std::chrono::milliseconds(2)); // separate segments
        }
        if (message == &greeting) {
            ASSERT_EQ(client.Receive(2), Bytes({0x05, 0x00}));
        }
    }
    const TBytes reply = client.Receive(10);
    EXPECT_EQ(TBytes(reply.begin(), reply.begin() + 4), SuccessReplyPrefix());
    EXPECT_TRUE(Logs.WaitLogEx("KKT -> Proxy: 4b"));
    EXPECT_TRUE(Logs.WaitLogEx("KKT -> Proxy: 16b"));
    client.Send(Bytes("x"));
    EXPECT_EQ(client.Receive(1), Bytes("x"));
}

TEST_F(SocksServerTest, BadCommandAnsweredOnlyWhenTheRequestIsWhole)
{
    TSocket client = Greeted();
    const TBytes request = Bytes({0x05, 0x02, 0x00, 0x03, 0x03, 'a', 'b', 'c', 0x00, 0x50});
    client.Send(TBytes(request.begin(), request.begin() + 6));
    EXPECT_TRUE(client.Quiet(std::chrono::milliseconds(50)));
    client.Send(TBytes(request.begin() + 6, request.end()));
    EXPECT_EQ(client.Receive(2), Bytes({0x05, 0x07}));
    EXPECT_TRUE(Logs.WaitLog("SocksError: (7) 05 02 00 03 03 61 62 63 00 50"));
}

TEST_F(SocksServerTest, RefusedTargetGets0504)
{
    const std::uint16_t closed = FreePort();
    TSocket client = Greeted();
    client.Send(ConnectIPv4(127, 0, 0, 1, closed));
    EXPECT_EQ(client.Receive(2), Bytes({0x05, 0x04}));
    EXPECT_TRUE(client.AtEof());
    EXPECT_TRUE(Logs.WaitLog("Error remote connect: Connection refused"));
    client.Close();
    EXPECT_TRUE(Logs.WaitLog("KKT disconnected"));
}

// A name is refused before anything is looked up or connected, and logged as a refusal whose
// bytes are shown in hex: "127.0.0.1\0.invalid" must not reach 127.0.0.1, where an address parser
// reading it as a C string would send it, and a line break in a name cannot start a log line.
TEST_F(SocksServerTest, NamesThatAreNoHostNamesGet0504WithoutAnyConnect)
{
    std::atomic<int> accepted{0};
    TTarget target([&](TSocket& AConnection) {
        ++accepted;
        TTarget::Echo()(AConnection);
    });
    const std::string names[] = {
        std::string("127.0.0.1\0.invalid", 19),
        std::string("localhost\0", 10),
        "",
        "forged\r\nKKT disconnected.invalid",
        "127.0.0.1 ",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(BytesToHex(Bytes(name)));
        TSocket client = Greeted();
        const TBytes request = ConnectName(name, target.Port());
        client.Send(request);
        EXPECT_EQ(client.Receive(2), Bytes({0x05, 0x04}));
        EXPECT_TRUE(client.AtEof());
        EXPECT_TRUE(Logs.WaitLog("SocksError: (4) " + BytesToHex(request)));
    }
    EXPECT_TRUE(Logs.WaitLog("KKT disconnected", static_cast<int>(std::size(names))));
    for (const std::string& line : Logs.Log())
        EXPECT_FALSE(line.starts_with("Remote connect") || line.starts_with("KKT disconnected.")) << line;

    // Accepted in the order they connected: had a refused name been connected, the target would
    // count it before this one.
    TSocket relayed = OpenRelay(Port(), target.Port());
    relayed.Send(Bytes("ping"));
    EXPECT_EQ(relayed.Receive(4), Bytes("ping"));
    EXPECT_EQ(accepted.load(), 1);
}

TEST_F(SocksServerTest, TargetClosingDeliversEverythingThenClosesTheClient)
{
    const TBytes data = Pattern(3 * 1024 * 1024 + 17, 11);
    TTarget target(TTarget::SendAndClose(data));
    TSocket client = OpenRelay(Port(), target.Port());
    EXPECT_EQ(client.ReceiveAll(), data);
    EXPECT_TRUE(Logs.WaitLog(fmt::format("Remote disconnected: 127.0.0.1: {}", target.Port())));
    client.Close();
    EXPECT_TRUE(Logs.WaitLog("KKT disconnected"));
    EXPECT_EQ(Logs.CountLog("KKT disconnected"), 1);
}

TEST_F(SocksServerTest, ClientClosingGivesTheTargetEverythingThenEndOfStream)
{
    for (const bool fullClose : {false, true}) {
        SCOPED_TRACE(fullClose ? "close" : "shutdown");
        auto received = std::make_shared<TBytes>();
        std::promise<void> done;
        TTarget target(TTarget::Sink(received, [&] { done.set_value(); }));
        const TBytes data = Pattern(2 * 1024 * 1024 + 5, fullClose ? 1 : 2);
        {
            TSocket client = OpenRelay(Port(), target.Port());
            client.Send(data);
            if (fullClose)
                client.Close();
            else
                client.ShutdownSend();
            ASSERT_EQ(done.get_future().wait_for(HangGuard), std::future_status::ready);
        }
        EXPECT_EQ(*received, data);
    }
    EXPECT_TRUE(Logs.WaitLog("KKT disconnected", 2));
    EXPECT_EQ(Logs.CountLog("KKT disconnected"), 2);
}

TEST_F(SocksServerTest, ClientLeavingWhileTheTargetTalksBackLosesNothingOnTheWayIn)
{
    // The target echoes while the client's last bytes are still on their way to it: they must
    // all arrive although the client has gone and the echo has nowhere to go.
    auto received = std::make_shared<TBytes>();
    std::promise<void> done;
    TTarget target([&](TSocket& AConnection) {
        std::vector<std::uint8_t> buffer(64 * 1024);
        for (;;) {
            const ssize_t n = ::recv(AConnection.Fd(), buffer.data(), buffer.size(), 0);
            if (n <= 0)
                break;
            received->insert(received->end(), buffer.begin(), buffer.begin() + n);
            ::send(AConnection.Fd(), buffer.data(), static_cast<std::size_t>(n), MSG_NOSIGNAL);
        }
        done.set_value();
    });
    const TBytes data = Pattern(4 * 1024 * 1024, 5);
    TSocket client = OpenRelay(Port(), target.Port());
    std::thread reader([&] { client.ReceiveAll(); });
    client.Send(data);
    client.ShutdownSend();
    ASSERT_EQ(done.get_future().wait_for(HangGuard), std::future_status::ready);
    reader.join();
    EXPECT_EQ(received->size(), data.size());
    EXPECT_TRUE(*received == data);
}

// The side that ends first: sends ASend while it reads, ends its stream, and reads on until the
// other side ends too.
TBytes EndFirst(TSocket& ASocket, const TBytes& ASend)
{
    std::thread writer([&] {
        ASocket.Send(ASend);
        ASocket.ShutdownSend();
    });
    TBytes received = ASocket.ReceiveAll();
    writer.join();
    return received;
}

// The side that ends second: sends ABefore while it reads, and AAfter once the other side's
// end has arrived.
TBytes EndSecond(TSocket& ASocket, const TBytes& ABefore, const TBytes& AAfter)
{
    std::thread writer([&] { ASocket.Send(ABefore); });
    TBytes received = ASocket.ReceiveAll();
    writer.join();
    ASocket.Send(AAfter);
    ASocket.ShutdownSend();
    return received;
}

TEST_F(SocksServerTest, HalfCloseRelaysTheOpenDirectionToItsEnd)
{
    constexpr std::size_t InFlight = 3 * 1024 * 1024 + 11;
    constexpr std::size_t AfterTheEnd = 2 * 1024 * 1024 + 7;
    for (const bool clientFirst : {true, false}) {
        SCOPED_TRACE(clientFirst ? "client ends first" : "target ends first");
        const TBytes up = Pattern(InFlight, 21);
        const TBytes down = Pattern(InFlight, 22);
        const TBytes later = Pattern(AfterTheEnd, 23);
        std::promise<TBytes> targetReceived;
        TTarget target([&](TSocket& AConnection) {
            targetReceived.set_value(clientFirst ? EndSecond(AConnection, down, later) : EndFirst(AConnection, down));
        });
        TSocket client = OpenRelay(Port(), target.Port());
        const TBytes clientReceived = clientFirst ? EndFirst(client, up) : EndSecond(client, up, later);
        auto atTarget = targetReceived.get_future();
        ASSERT_EQ(atTarget.wait_for(HangGuard), std::future_status::ready);

        EXPECT_EQ(Digest(atTarget.get()), Digest(clientFirst ? up : up + later));
        EXPECT_EQ(Digest(clientReceived), Digest(clientFirst ? down + later : down));
        ASSERT_TRUE(Logs.WaitLog("KKT disconnected"));
        client.Close();
        Server.SetActive(false); // every handler has returned: nothing more is logged
        EXPECT_EQ(Logs.CountLog("KKT disconnected"), 1);
        EXPECT_EQ(Logs.CountLog(fmt::format("Remote disconnected: 127.0.0.1: {}", target.Port())), clientFirst ? 0 : 1);
        Server.SetActive(true);
        Logs.Clear();
    }
}

// The bytes LogEx reports for one direction, summed over its lines.
std::size_t LoggedBytes(const std::vector<std::string>& ALines, const std::string& APrefix)
{
    std::size_t total = 0;
    for (const auto& line : ALines)
        if (line.starts_with(APrefix))
            total += std::stoul(line.substr(APrefix.size()));
    return total;
}

int OpenPipes()
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(entry.path(), ec).string().starts_with("pipe:"))
            ++count;
    }
    return count;
}

TEST_F(SocksServerTest, PipedAndCopiedBulkDataArriveAlikeAndAreLoggedAlike)
{
    constexpr std::size_t Up = 5 * 1024 * 1024 + 3;
    constexpr std::size_t Down = 4 * 1024 * 1024 + 9;
    const int pipesBefore = OpenPipes();
    // A hook that looks at the bytes keeps them in the program; without one they go by pipe.
    for (const bool hooked : {true, false}) {
        SCOPED_TRACE(hooked ? "copied" : "piped");
        if (hooked) {
            Server.OnExecute = [](TSocksServerContext&) {};
            Server.OnRemoteData = [](TSocksServerContext&) {};
        } else {
            Server.OnExecute = nullptr;
            Server.OnRemoteData = nullptr;
        }
        const TBytes up = Pattern(Up, 31);
        const TBytes down = Pattern(Down, 32);
        std::promise<TBytes> targetReceived;
        TTarget target([&](TSocket& AConnection) { targetReceived.set_value(EndSecond(AConnection, down, {})); });
        TSocket client = OpenRelay(Port(), target.Port());
        const TBytes clientReceived = EndFirst(client, up);
        auto atTarget = targetReceived.get_future();
        ASSERT_EQ(atTarget.wait_for(HangGuard), std::future_status::ready);
        EXPECT_EQ(Digest(atTarget.get()), Digest(up));
        EXPECT_EQ(Digest(clientReceived), Digest(down));
        // The pipes used wait in their thread's pool until the server stops.
        EXPECT_EQ(OpenPipes() > pipesBefore, !hooked);

        client.Close();
        Server.SetActive(false); // every LogEx line is in; the I/O threads and their pipes are gone
        const auto lines = Logs.LogEx();
        EXPECT_EQ(LoggedBytes(lines, fmt::format("KKT -> (127.0.0.1:{}): ", target.Port())), Up);
        EXPECT_EQ(LoggedBytes(lines, fmt::format("KKT <- (127.0.0.1:{}): ", target.Port())), Down);
        Logs.Clear();
        Server.SetActive(true);
        EXPECT_EQ(OpenPipes(), pipesBefore);
    }
}

// A piped direction that runs dry waits and goes on when more comes, whether a burst or a few
// bytes: each piece is echoed in full before the next is sent, so both directions run dry in between.
TEST_F(SocksServerTest, BurstsAndStragglersAfterPausesArriveWholeAndLoggedThroughPipes)
{
    // 64 and 65: a waiting read takes 64 bytes; more continue in the thread's buffer.
    const std::size_t pieces[] = {2 * 1024 * 1024 + 1, 3, 1024 * 1024, 1, 600, 512, 64, 65, 511, 2 * 1024 * 1024};
    TTarget target(TTarget::Echo());
    TSocket client = OpenRelay(Port(), target.Port());
    std::size_t total = 0;
    std::uint32_t seed = 40;
    for (const std::size_t size : pieces) {
        SCOPED_TRACE(size);
        const TBytes piece = Pattern(size, ++seed);
        std::thread writer([&] { client.Send(piece); });
        const TBytes back = client.Receive(size);
        writer.join();
        ASSERT_EQ(Digest(back), Digest(piece));
        total += size;
    }
    client.Close();
    Server.SetActive(false); // every LogEx line is in
    const auto lines = Logs.LogEx();
    EXPECT_EQ(LoggedBytes(lines, fmt::format("KKT -> (127.0.0.1:{}): ", target.Port())), total);
    EXPECT_EQ(LoggedBytes(lines, fmt::format("KKT <- (127.0.0.1:{}): ", target.Port())), total);
    Server.SetActive(true);
}

TEST_F(SocksServerTest, LargeTransferBothWaysByteForByte)
{
    TTarget target(TTarget::Echo());
    TSocket client = OpenRelay(Port(), target.Port());
    const TBytes data = Pattern(6 * 1024 * 1024 + 3, 3);
    std::thread writer([&] { client.Send(data); });
    const TBytes back = client.Receive(data.size());
    writer.join();
    EXPECT_EQ(back.size(), data.size());
    EXPECT_TRUE(back == data);
}

TEST_F(SocksServerTest, ClientsStuckInNegotiationHoldUpNoOne)
{
    TTarget target(TTarget::Echo());
    TSocket silent = TSocket::Connect(Port());
    TSocket halfGreeting = TSocket::Connect(Port());
    halfGreeting.Send(Bytes({0x05, 0x03, 0x00}));
    TSocket halfRequest = Greeted();
    halfRequest.Send(Bytes({0x05, 0x01, 0x00, 0x03, 0x20, 'a'}));

    constexpr int Clients = 8;
    std::vector<std::thread> clients;
    std::atomic<int> ok = 0;
    for (int i = 0; i < Clients; ++i)
        clients.emplace_back([&, i] {
            TSocket client = OpenRelay(Port(), target.Port());
            const TBytes data = Pattern(256 * 1024, static_cast<std::uint32_t>(100 + i));
            std::thread writer([&] { client.Send(data); });
            const bool same = client.Receive(data.size()) == data;
            writer.join();
            if (same)
                ++ok;
        });
    for (auto& c : clients)
        c.join();
    EXPECT_EQ(ok.load(), Clients);
    EXPECT_TRUE(halfRequest.Quiet(std::chrono::milliseconds(1)));
}

TEST_F(SocksServerTest, HooksFireInOrder)
{
    std::mutex lock;
    std::vector<std::string> events;
    auto record = [&](const char* AName) {
        return [&, AName](TSocksServerContext& AContext) {
            std::lock_guard guard(lock);
            events.push_back(fmt::format("{} {} {} {}:{}", AName, static_cast<int>(AContext.State()),
                                         AContext.NetData().size(), AContext.TargetHost(), AContext.TargetPort()));
        };
    };
    Server.OnBeforeConnect = record("BeforeConnect");
    Server.OnConnect = record("Connect");
    Server.OnRemoteConnect = record("RemoteConnect");
    Server.OnExecute = record("Execute");
    Server.OnRemoteData = record("RemoteData");
    Server.OnDisconnect = record("Disconnect");
    Server.OnRemoteDisconnect = record("RemoteDisconnect");

    TTarget target([](TSocket& AConnection) {
        const TBytes got = AConnection.Receive(5);
        AConnection.Send(got + got);
    });
    TSocket client = OpenRelay(Port(), target.Port());
    client.Send(Bytes("hello"));
    EXPECT_EQ(client.ReceiveAll(), Bytes("hellohello"));
    client.Close();
    ASSERT_TRUE(Logs.WaitLog("KKT disconnected"));
    Server.SetActive(false); // the last hook has returned
    const std::string t = fmt::format("127.0.0.1:{}", target.Port());
    std::lock_guard guard(lock);
    EXPECT_EQ(events,
              (std::vector<std::string>{"BeforeConnect 0 0 :0", "Execute 0 3 :0", "Execute 2 10 :0",
                                        "Connect 2 10 " + t, "RemoteConnect 2 10 " + t, "Execute 1 5 " + t,
                                        "RemoteData 1 10 " + t, "RemoteDisconnect 1 10 " + t, "Disconnect 1 10 " + t}));
}

TEST_F(SocksServerTest, DisconnectHookSeesHowFarNegotiationGot)
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<TContextState> seen;
    Server.OnDisconnect = [&](TSocksServerContext& AContext) {
        std::lock_guard guard(lock);
        seen.push_back(AContext.State());
        changed.notify_all();
    };
    TTarget target(TTarget::Echo());
    const struct {
        const char* Name;
        std::function<void()> Client;
        TContextState State;
    } cases[] = {
        {"left before its greeting", [&] { TSocket::Connect(Port()); }, TContextState::csNone},
        {"method refused",
         [&] {
             TSocket client = TSocket::Connect(Port());
             client.Send(Bytes({0x05, 0x01, 0x02}));
             EXPECT_TRUE(client.ReceiveAll() == Bytes({0x05, 0xFF}));
         },
         TContextState::csNone},
        {"request refused",
         [&] {
             TSocket client = Greeted();
             client.Send(Bytes({0x05, 0x02, 0x00, 0x01, 0x7F, 0x00, 0x00, 0x01, 0x00, 0x50}));
             EXPECT_TRUE(client.ReceiveAll() == Bytes({0x05, 0x07}));
         },
         TContextState::csAuthenticated},
        {"target refused",
         [&] {
             TSocket client = Greeted();
             client.Send(ConnectIPv4(127, 0, 0, 1, FreePort()));
             EXPECT_TRUE(client.ReceiveAll() == Bytes({0x05, 0x04}));
         },
         TContextState::csAuthenticated},
        {"left while relaying", [&] { OpenRelay(Port(), target.Port()); }, TContextState::csConnected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Client();
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, HangGuard, [&] { return !seen.empty(); }));
        EXPECT_EQ(seen, std::vector<TContextState>{c.State});
        seen.clear();
    }
}

TEST_F(SocksServerTest, ClientLeavingMidNegotiationJustEnds)
{
    {
        TSocket client = TSocket::Connect(Port());
        client.Send(Bytes({0x05, 0x01}));
    }
    {
        TSocket client = Greeted();
        client.Send(Bytes({0x05, 0x01, 0x00, 0x01, 0x7F}));
    }
    ASSERT_TRUE(Logs.WaitLog("KKT disconnected", 2));
    for (const auto& line : Logs.Log())
        EXPECT_TRUE(line.starts_with("KKT connected: ") || line == "KKT disconnected") << line;
}

TEST_F(SocksServerTest, ListensOnIPv6Too)
{
    TSocket client;
    try {
        client = TSocket::Connect(Port(), "::1");
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no IPv6 loopback here: " << e.what();
    }
    client.Send(GreetingNoAuth());
    EXPECT_EQ(client.Receive(2), Bytes({0x05, 0x00}));
    EXPECT_TRUE(Logs.WaitLog(fmt::format("KKT connected: ::1:{} -> ::1:{}", client.LocalPort(), Port())));
}

TEST_F(SocksServerTest, StoppingClosesEveryConnection)
{
    TTarget target(TTarget::Echo());
    std::vector<TSocket> relaying;
    for (int i = 0; i < 3; ++i)
        relaying.push_back(OpenRelay(Port(), target.Port()));
    relaying[0].Send(Bytes("in flight"));
    TSocket negotiating = TSocket::Connect(Port());
    negotiating.Send(Bytes({0x05}));
    TSocket refusedButLingering = Greeted();
    refusedButLingering.Send(Bytes({0x05, 0x01, 0x00, 0x04}));
    EXPECT_EQ(refusedButLingering.Receive(2), Bytes({0x05, 0x08}));
    ASSERT_TRUE(Logs.WaitLogPrefix("KKT connected: ", 5));

    Server.SetActive(false);
    EXPECT_FALSE(Server.Active());
    EXPECT_EQ(Logs.CountLog("KKT disconnected"), 5);
    for (auto& client : relaying) {
        const TBytes rest = client.ReceiveAll(); // the echo may or may not have come back
        EXPECT_TRUE(rest.empty() || rest == Bytes("in flight"));
    }
    EXPECT_TRUE(negotiating.AtEof());
    EXPECT_TRUE(refusedButLingering.AtEof());

    // And it starts again.
    Server.SetActive(true);
    TSocket again = OpenRelay(Port(), target.Port());
    again.Send(Bytes("again"));
    EXPECT_EQ(again.Receive(5), Bytes("again"));
}

int OpenDescriptors()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

TEST(SocksServer, DeactivatingLeavesNoDescriptorOpen)
{
    TTarget target(TTarget::Echo());
    const int before = OpenDescriptors();
    {
        TSocksServer server;
        server.SetDefaultPort(0);
        for (int round = 0; round < 2; ++round) {
            server.SetActive(true);
            TSocket relaying = OpenRelay(server.ListeningPort(), target.Port());
            relaying.Send(Bytes("x"));
            EXPECT_EQ(relaying.Receive(1), Bytes("x"));
            TSocket negotiating = TSocket::Connect(server.ListeningPort());
            negotiating.Send(Bytes({0x05, 0x01}));
            server.SetActive(false);
        }
    }
    // The target closes its side of the outgoing connections on its own threads.
    const auto deadline = std::chrono::steady_clock::now() + HangGuard;
    while (OpenDescriptors() != before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(SocksServer, PortInUseRaisesTheSystemsReason)
{
    TSocket holder(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ASSERT_EQ(::bind(holder.Fd(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(holder.Fd(), 1), 0);

    TSocksServer server;
    server.SetDefaultPort(holder.LocalPort());
    try {
        server.SetActive(true);
        FAIL() << "no error";
    } catch (const EFerrolinkError& e) {
        EXPECT_STREQ(e.what(), "Address already in use");
    }
    EXPECT_FALSE(server.Active());
    EXPECT_EQ(server.ListeningPort(), 0);
}

} // namespace
