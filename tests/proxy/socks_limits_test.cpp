// The relay's optional limits and listen address: how the settings are read, and what they do
// over real loopback sockets, with time on a manual clock.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "RelayOptions.h"
#include "SocksServer.h"
#include "platform/Clock.h"
#include "socks_fixture.h"

using namespace sockstest;

// Records and options name only the fields that differ from their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Each case feeds a settings record to RelayOptionsFromSettings and checks the parsed address,
// connection cap and idle timeout, plus the exact error lines. "0x10" reads as 16 and "$3C" as 60,
// so both hexadecimal forms are taken. "0" for MaxConnections and "-5" for IdleTimeout are refused
// and leave 0, the same value as when the field is absent.
TEST(RelayOptions, ReadFromTheSettingsWithBadValuesNamedAndIgnored)
{
    const struct {
        const char* Name;
        TServerParamsRec Rec;
        std::optional<std::string> Address;
        std::size_t MaxConnections;
        std::uint32_t IdleTimeout;
        std::vector<std::string> Errors;
    } cases[] = {
        {"absent", {}, std::nullopt, 0, 0, {}},
        {"all set",
         {.ListenAddress = "127.0.0.1", .MaxConnections = "500", .IdleTimeout = "300"},
         "127.0.0.1",
         500,
         300,
         {}},
        {"IPv6 and hexadecimal",
         {.ListenAddress = "::1", .MaxConnections = "0x10", .IdleTimeout = "$3C"},
         "::1",
         16,
         60,
         {}},
        {"unreadable",
         {.ListenAddress = "localhost", .MaxConnections = "many", .IdleTimeout = "1.5"},
         std::nullopt,
         0,
         0,
         {"ListenAddress: ignored value: localhost", "MaxConnections: ignored value: many",
          "IdleTimeout: ignored value: 1.5"}},
        {"out of range",
         {.ListenAddress = "256.1.1.1", .MaxConnections = "0", .IdleTimeout = "-5"},
         std::nullopt,
         0,
         0,
         {"ListenAddress: ignored value: 256.1.1.1", "MaxConnections: ignored value: 0",
          "IdleTimeout: ignored value: -5"}},
        {"the largest and the defaults of the integer reader",
         {.MaxConnections = "2147483647", .IdleTimeout = "-1"},
         std::nullopt,
         2147483647,
         0,
         {"IdleTimeout: ignored value: -1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> errors;
        const TRelayOptions options = RelayOptionsFromSettings(c.Rec, errors);
        EXPECT_EQ(options.ListenAddress ? std::optional(options.ListenAddress->to_string()) : std::nullopt, c.Address);
        EXPECT_EQ(options.MaxConnections, c.MaxConnections);
        EXPECT_EQ(options.IdleTimeoutSeconds, c.IdleTimeout);
        // The errors are compared in order: ListenAddress first, then MaxConnections, then
        // IdleTimeout.
        EXPECT_EQ(errors, c.Errors);
    }
}

// The three time limits default to 30, 30 and 60 seconds, and a bad value keeps its default and
// adds one named error. KeepAlive "$78" reads as 120, and "32767" is taken while "32768" falls
// back to 60. ConnectTimeout "0" is refused but KeepAlive "0" is taken, so only keepalive can be
// set to zero.
TEST(RelayOptions, TimeLimitsReadFromTheSettingsWithBadValuesNamedAndIgnored)
{
    const struct {
        const char* Name;
        TServerParamsRec Rec;
        std::uint32_t Connect, Negotiation, KeepAlive;
        std::vector<std::string> Errors;
    } cases[] = {
        {"absent: the defaults", {}, 30, 30, 60, {}},
        {"all set", {.ConnectTimeout = "5", .NegotiationTimeout = "0x0A", .KeepAlive = "$78"}, 5, 10, 120, {}},
        {"the smallest; keepalive off",
         {.ConnectTimeout = "1", .NegotiationTimeout = "1", .KeepAlive = "0"},
         1,
         1,
         0,
         {}},
        {"the largest keepalive the systems take", {.KeepAlive = "32767"}, 30, 30, 32767, {}},
        {"out of range",
         {.ConnectTimeout = "0", .NegotiationTimeout = "-3", .KeepAlive = "32768"},
         30,
         30,
         60,
         {"ConnectTimeout: ignored value: 0", "NegotiationTimeout: ignored value: -3",
          "KeepAlive: ignored value: 32768"}},
        {"unreadable",
         {.ConnectTimeout = "ten", .NegotiationTimeout = "2.5", .KeepAlive = "-1"},
         30,
         30,
         60,
         {"ConnectTimeout: ignored value: ten", "NegotiationTimeout: ignored value: 2.5",
          "KeepAlive: ignored value: -1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> errors;
        const TRelayOptions options = RelayOptionsFromSettings(c.Rec, errors);
        EXPECT_EQ(options.ConnectTimeoutSeconds, c.Connect);
        EXPECT_EQ(options.NegotiationTimeoutSeconds, c.Negotiation);
        EXPECT_EQ(options.KeepAliveSeconds, c.KeepAlive);
        EXPECT_EQ(errors, c.Errors);
    }
}

// Runs a real server on a free loopback port, with a manual clock handed to the platform layer.
// Timeouts can fire only when a test calls Advance. Each test has its own echo target and log
// capture.
class RelayLimitsTest : public ::testing::Test {
protected:
    // The clock is installed before any Start, so the server reads FClock from its first accept.
    void SetUp() override { platform::SetClock(&FClock); }
    void TearDown() override
    {
        // The server is stopped before the clock is cleared, so no timer reads the clock while it
        // is being removed.
        Server.SetActive(false);
        platform::SetClock(nullptr);
    }

    void Start(const TRelayOptions& AOptions)
    {
        // Port 0 lets the system pick a free port, which is read back through ListeningPort; the
        // options are set before the server goes active.
        Server.SetDefaultPort(0);
        Server.SetOptions(AOptions);
        Server.SetActive(true);
    }
    std::uint16_t Port() const { return Server.ListeningPort(); }
    void Advance(std::chrono::milliseconds ATime) { FClock.Advance(static_cast<std::uint64_t>(ATime.count())); }

    // A client that gets past the greeting, tried until one does (a closed connection leaves
    // the count when its last handler has returned).
    TSocket Admitted()
    {
        // The deadline uses the real steady clock, because the wait is for the server's threads
        // and not for simulated time.
        const auto deadline = std::chrono::steady_clock::now() + HangGuard;
        for (;;) {
            TSocket client = TSocket::Connect(Port());
            client.Send(GreetingNoAuth());
            // A refused client is closed at once, so it does not get 05 00, and the loop tries
            // again after 5 ms.
            if (client.Receive(2) == Bytes({0x05, 0x00}))
                return client;
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "no client admitted";
                // Returns the unusable socket, so the caller fails on its next check instead of
                // hanging.
                return client;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    platform::TManualClock FClock{1'000'000};
    TLogCapture Logs;
    // The echo target sends relayed bytes straight back, so one Send and Receive shows that a
    // relay works.
    TTarget Target{TTarget::Echo()};
    TSocksServer Server;
};

TEST_F(RelayLimitsTest, ListenAddressTakesClientsOnThatAddressOnly)
{
    Start({.ListenAddress = asio::ip::make_address("127.0.0.1")});
    TSocket relay = OpenRelay(Port(), Target.Port());
    relay.Send(Bytes("x"));
    EXPECT_EQ(relay.Receive(1), Bytes("x"));
    EXPECT_THROW(TSocket::Connect(Port(), "127.0.0.2"), std::runtime_error);
}

TEST_F(RelayLimitsTest, MaxConnectionsClosesNewClientsAtOnceAndLogsOncePerSecond)
{
    // The cap of 2 is filled by one relayed client and one still negotiating, so both kinds count.
    Start({.MaxConnections = 2});
    TSocket first = OpenRelay(Port(), Target.Port());
    TSocket second = TSocket::Connect(Port()); // still negotiating: counts too
    second.Send(GreetingNoAuth());
    ASSERT_EQ(second.Receive(2), Bytes({0x05, 0x00}));

    const std::string refused = "Too many connections (2), client refused: 127.0.0.1";
    // Three clients over the cap at the same instant are each closed at once, but only the first
    // refusal is logged.
    for (int i = 0; i < 3; ++i) {
        TSocket over = TSocket::Connect(Port());
        EXPECT_TRUE(over.AtEof());
    }
    EXPECT_TRUE(Logs.WaitLog(refused));
    // At 999 ms the one-second window is still open, so this refusal is only counted. At 1000 ms
    // the next refusal logs again, with 3 suppressed: two from the loop and the one at 999 ms.
    Advance(std::chrono::milliseconds(999));
    EXPECT_TRUE(TSocket::Connect(Port()).AtEof());
    Advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(TSocket::Connect(Port()).AtEof());
    EXPECT_TRUE(Logs.WaitLog(refused + " (and 3 more since the last such line)"));
    // The second line carries its suffix, so only one line equals the plain text.
    EXPECT_EQ(Logs.CountLog(refused), 1);

    // Those admitted are served as before, and a place that frees up is taken again.
    first.Send(Bytes("still"));
    EXPECT_EQ(first.Receive(5), Bytes("still"));
    // Closing second frees its place only once the server's last handler for it has returned, so
    // Admitted keeps retrying.
    second.Close();
    TSocket third = Admitted();
    third.Send(ConnectIPv4(127, 0, 0, 1, Target.Port()));
    // A 10-byte reply, the size of a success reply with an IPv4 address, shows that the third
    // client was relayed and not refused.
    EXPECT_EQ(third.Receive(10).size(), 10u);
}

TEST_F(RelayLimitsTest, IdleTimeoutClosesRelayedConnectionsWithoutBytesForThatLong)
{
    // The 5 s idle limit applies only to relayed connections; the negotiating client shows that
    // one still negotiating is not closed.
    Start({.IdleTimeoutSeconds = 5});
    TSocket quiet = OpenRelay(Port(), Target.Port());
    TSocket talking = OpenRelay(Port(), Target.Port());
    TSocket negotiating = TSocket::Connect(Port()); // not relayed: not timed out
    negotiating.Send(GreetingNoAuth());
    ASSERT_EQ(negotiating.Receive(2), Bytes({0x05, 0x00}));
    // A byte each way before the clock moves: a relay starts once its reply is out, which may be
    // after the client has read that reply; so both have started, and their last bytes are at 0 s.
    for (auto* client : {&quiet, &talking}) {
        client->Send(Bytes("x"));
        ASSERT_EQ(client->Receive(1), Bytes("x"));
    }

    // quiet last moved bytes at 0 s and talking at 3 s. At 4999 ms quiet is 1 ms short of 5 s and
    // must stay open; the next millisecond closes it.
    Advance(std::chrono::seconds(3));
    talking.Send(Bytes("ping"));
    ASSERT_EQ(talking.Receive(4), Bytes("ping")); // its last bytes were at 3 s
    Advance(std::chrono::milliseconds(4999 - 3000));
    // Quiet waits up to 600 ms of real time for data or a close, so a timer that fired early would
    // show here.
    EXPECT_TRUE(quiet.Quiet(std::chrono::milliseconds(600))) << "closed before its time";
    Advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(quiet.AtEof());
    EXPECT_TRUE(Logs.WaitLogPrefix("Idle connection closed: 127.0.0.1:"));
    // The line names the client's port and the target, so an exact match points to the quiet
    // socket and to no other.
    EXPECT_EQ(Logs.CountLog(fmt::format("Idle connection closed: 127.0.0.1:{} -> 127.0.0.1: {}", quiet.LocalPort(),
                                        Target.Port())),
              1);

    // pong moves talking's last bytes to 5 s; advancing 5 s reaches 10 s, exactly its limit.
    // negotiating has by then gone 10 s without bytes and stays open.
    talking.Send(Bytes("pong"));
    EXPECT_EQ(talking.Receive(4), Bytes("pong"));
    Advance(std::chrono::seconds(5));
    EXPECT_TRUE(talking.AtEof());
    EXPECT_TRUE(negotiating.Quiet(std::chrono::milliseconds(1)));
}

TEST_F(RelayLimitsTest, NegotiationTimeoutFreesTheSlotsOfSilentAndTricklingClients)
{
    // Two clients that never finish take both places, and the 2 s negotiation limit must free
    // them.
    Start({.MaxConnections = 2, .NegotiationTimeoutSeconds = 2});
    TSocket silent = TSocket::Connect(Port());
    TSocket trickling = TSocket::Connect(Port());
    // Both accepted, so their time has begun, before the clock moves.
    ASSERT_TRUE(Logs.WaitLogPrefix("KKT connected: ", 2));
    const TBytes trickled = GreetingNoAuth() + ConnectIPv4(127, 0, 0, 1, Target.Port());
    // A byte at a time, the clock moving on between them: the greeting is answered, and the
    // request still is not whole when the limit is reached.
    for (std::size_t i = 0; i < 3; ++i) {
        trickling.Send(TBytes{trickled[i]});
        Advance(std::chrono::milliseconds(300));
    }
    ASSERT_EQ(trickling.Receive(2), Bytes({0x05, 0x00}));
    // Stops one byte short, because i + 1 < size, so the request is never whole.
    for (std::size_t i = 3; i + 1 < trickled.size(); ++i) {
        trickling.Send(TBytes{trickled[i]});
        Advance(std::chrono::milliseconds(100));
    }
    // The answered greeting did not free the place, and the time limit is not yet reached.
    EXPECT_TRUE(TSocket::Connect(Port()).AtEof()) << "both slots taken";

    // 3 × 300 = 900 ms and 100 ms for each of the size − 4 later bytes have passed. This step
    // brings the clock to 1999 ms, 1 ms before the limit; for a 10-byte IPv4 request (13 bytes in
    // all) that is 900 + 900 + 199.
    Advance(std::chrono::milliseconds(2000 - 300 * 3 - 100 * static_cast<int>(trickled.size() - 4) - 1));
    EXPECT_TRUE(silent.Quiet(std::chrono::milliseconds(600))) << "closed before its time";
    Advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(silent.AtEof());
    // trickling closes at the same moment as silent: the bytes it sent during negotiation did not
    // extend its time.
    EXPECT_TRUE(trickling.AtEof());
    for (const TSocket* client : {&silent, &trickling})
        EXPECT_TRUE(
            Logs.WaitLog(fmt::format("Negotiation timed out, client closed: 127.0.0.1:{}", client->LocalPort())));
    // Each closed client is also logged as disconnected, once for each of the two.
    EXPECT_TRUE(Logs.WaitLog("KKT disconnected", 2));

    // The slots are free again, and a client whose request came in time is not held to the limit.
    TSocket relayed = OpenRelay(Port(), Target.Port());
    // Ten seconds pass after the request: a relayed client is no longer under the negotiation
    // limit, and no idle limit is set here.
    Advance(std::chrono::seconds(10));
    relayed.Send(Bytes("later"));
    EXPECT_EQ(relayed.Receive(5), Bytes("later"));
    EXPECT_EQ(Logs.CountLog(fmt::format("Negotiation timed out, client closed: 127.0.0.1:{}", relayed.LocalPort())), 0);
}

} // namespace
