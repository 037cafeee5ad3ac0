// The SOCKS5 probes against peers on loopback that answer as a relay would, or not at all: each way
// a probe can end, within its limit.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "FreePort.h"
#include "engine/SocksProbe.h"
#include "platform/FileDescriptor.h"

namespace {

using namespace std::chrono_literals;

// A generous limit for probes that must end by an answer, a short one where the limit is the point.
constexpr auto AnswerLimit = 10s;
constexpr auto ShortLimit = 300ms;

// One client on a loopback port: reads ARead bytes, answers AAnswer, then closes, or keeps the
// connection open while the object lives when AHold.
class TScriptedPeer {
public:
    TScriptedPeer(std::vector<std::size_t> AReads, std::vector<std::vector<std::uint8_t>> AAnswers, bool AHold = false)
    {
        FListener.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        // The bind address leaves the port at zero, so the system picks a free port, which
        // getsockname then reads back into FPort.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (::bind(FListener.Get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(FListener.Get(), 1) != 0 ||
            ::getsockname(FListener.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("cannot listen");
        FPort = ntohs(address.sin_port);
        // The script runs on its own thread so that the probe on the test thread can talk to it.
        // The thread serves exactly one accepted client.
        FThread = std::thread([this, AReads, AAnswers, AHold] {
            FClient.Reset(::accept4(FListener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            for (std::size_t step = 0; step < AReads.size(); ++step) {
                std::vector<std::uint8_t> buffer(AReads[step]);
                std::size_t got = 0;
                // Loops until the step's full byte count has arrived, because one read may return
                // only part of what the probe sent.
                while (got < buffer.size()) {
                    const auto count = ::read(FClient.Get(), buffer.data() + got, buffer.size() - got);
                    // End of stream or an error ends the script at once without an answer. This
                    // also happens when accept failed because the listener was shut down.
                    if (count <= 0)
                        return;
                    got += static_cast<std::size_t>(count);
                }
                // A missing or empty answer skips the write, so a peer built with no answers only
                // reads and then closes or holds the connection.
                if (step < AAnswers.size() && !AAnswers[step].empty() &&
                    ::write(FClient.Get(), AAnswers[step].data(), AAnswers[step].size()) < 0)
                    return;
            }
            // With AHold, the accepted connection stays open and silent until the object is
            // destroyed, so the probe can only end by reaching its limit.
            if (!AHold)
                FClient.Close();
        });
    }
    ~TScriptedPeer()
    {
        ::shutdown(FListener.Get(), SHUT_RDWR);
        FThread.join();
    }
    TScriptedPeer(const TScriptedPeer&) = delete;
    TScriptedPeer& operator=(const TScriptedPeer&) = delete;

    std::uint16_t Port() const { return FPort; }

private:
    platform::TFileDescriptor FListener;
    platform::TFileDescriptor FClient;
    std::uint16_t FPort = 0;
    // Declared last, so the listener and client that the thread uses are built before the thread
    // starts, and the thread is joined before they are destroyed.
    std::thread FThread;
};

using TBytes = std::vector<std::uint8_t>;
const TBytes NoAuthentication{5, 0};
const TBytes Succeeded{5, 0, 0, 1, 10, 0, 0, 7, 0x1F, 0x63};

TEST(SocksProbe, TheGreeting)
{
    {
        TScriptedPeer relay({3}, {NoAuthentication});
        // The peer reads three greeting bytes before it answers, so the probe must send at least
        // that many for the case to reach its answer.
        EXPECT_EQ(TSocksOutcome::soOk, ProbeSocksGreeting("127.0.0.1", relay.Port(), AnswerLimit).Outcome);
    }
    {
        TScriptedPeer relay({3}, {{5, 0xFF}});
        EXPECT_EQ(TSocksOutcome::soWrongAnswer, ProbeSocksGreeting("127.0.0.1", relay.Port(), AnswerLimit).Outcome);
    }
    {
        TScriptedPeer webServer({3}, {{'H', 'T', 'T', 'P'}});
        EXPECT_EQ(TSocksOutcome::soWrongAnswer, ProbeSocksGreeting("127.0.0.1", webServer.Port(), AnswerLimit).Outcome);
    }
    {
        TScriptedPeer closing({3}, {});
        EXPECT_EQ(TSocksOutcome::soClosed, ProbeSocksGreeting("127.0.0.1", closing.Port(), AnswerLimit).Outcome);
    }
    {
        TScriptedPeer silent({3}, {}, true);
        const auto result = ProbeSocksGreeting("127.0.0.1", silent.Port(), ShortLimit);
        EXPECT_EQ(TSocksOutcome::soTimedOut, result.Outcome);
        EXPECT_GE(result.Elapsed, ShortLimit);
    }
    // FreePort gives a port with no listener, so the connection is refused, and the result must
    // also give a reason.
    const auto refused = ProbeSocksGreeting("127.0.0.1", FreePort(TPortKind::pkTcp), AnswerLimit);
    EXPECT_EQ(TSocksOutcome::soRefused, refused.Outcome);
    EXPECT_FALSE(refused.Reason.empty());
    EXPECT_EQ(TSocksOutcome::soNetwork, ProbeSocksGreeting("localhost", 1080, AnswerLimit).Outcome);
}

TEST(SocksProbe, TheConnect)
{
    {
        // The peer waits for 12 request bytes for the name "ofd.x" and for 10 bytes for the
        // address 10.0.0.7. These cases reach the reply only if the probe sends at least that
        // much.
        TScriptedPeer relay({3, 12}, {NoAuthentication, Succeeded});
        EXPECT_EQ(TSocksOutcome::soOk, ProbeSocksConnect("127.0.0.1", relay.Port(), "ofd.x", 80, AnswerLimit).Outcome);
    }
    {
        // A refusal as short as the version and its code.
        TScriptedPeer relay({3, 10}, {NoAuthentication, {5, 5}});
        const auto result = ProbeSocksConnect("127.0.0.1", relay.Port(), "10.0.0.7", 80, AnswerLimit);
        EXPECT_EQ(TSocksOutcome::soRejected, result.Outcome);
        // ReplyCode carries the relay's second reply byte, which is 5 here.
        EXPECT_EQ(5, result.ReplyCode);
    }
    {
        TScriptedPeer relay({3, 10}, {NoAuthentication, {5, 0, 0, 9, 0}});
        EXPECT_EQ(TSocksOutcome::soWrongAnswer,
                  ProbeSocksConnect("127.0.0.1", relay.Port(), "10.0.0.7", 80, AnswerLimit).Outcome);
    }
    {
        // The relay still connecting when the limit passes.
        TScriptedPeer relay({3, 10}, {NoAuthentication}, true);
        EXPECT_EQ(TSocksOutcome::soTimedOut,
                  ProbeSocksConnect("127.0.0.1", relay.Port(), "10.0.0.7", 80, ShortLimit).Outcome);
    }
    EXPECT_EQ(TSocksOutcome::soNetwork, ProbeSocksConnect("127.0.0.1", 1080, "", 80, AnswerLimit).Outcome);
}

} // namespace
