// The relay's own socket handling on Linux: clients taken with accept4 and outgoing connections
// opened and watched by the relay itself, handed to asio as they are.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <asio/io_context.hpp>

#include "FreePort.h"
#include "RelayConnect.h"
#include "SocketWrite.h"
#include "SocksListener.h"
#include "socks_fixture.h"

using namespace sockstest;

namespace {

// What the relay's reads and writes need of a socket it is handed: asio and the system both take
// it as non-blocking (a read with nothing there says so at once instead of waiting), it does
// not outlive an exec, and small writes go out without delay.
void ExpectReadyForTheRelay(TRelaySocket& ASocket)
{
    const int fd = ASocket.native_handle();
    ASSERT_TRUE(ASocket.non_blocking());
    ASSERT_NE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    asio::ip::tcp::no_delay noDelay;
    ASocket.get_option(noDelay);
    EXPECT_TRUE(noDelay.value());
    std::uint8_t byte = 0;
    asio::error_code ec;
    EXPECT_EQ(ASocket.read_some(asio::buffer(&byte, 1), ec), 0U);
    EXPECT_TRUE(WouldBlock(ec)) << ec.message();
}

TEST(RelayListener, ClientsWaitingTogetherAreAllTakenReadyForTheRelay)
{
    asio::io_context io(1);
    std::vector<std::pair<TRelaySocket, asio::ip::tcp::endpoint>> accepted;
    std::size_t wanted = 0;
    TSocksListener listener({&io}, [&](TRelaySocket APeer, const asio::ip::tcp::endpoint& AAddress) {
        accepted.emplace_back(std::move(APeer), AAddress);
        if (accepted.size() == wanted)
            io.stop();
    });
    listener.Open(asio::ip::address_v4::loopback(), 0);
    listener.Start();

    // In the backlog before the listener's thread runs: a single wake-up finds them all.
    constexpr std::size_t Waiting = 12;
    std::vector<TSocket> clients;
    for (std::size_t index = 0; index < Waiting; ++index)
        clients.push_back(TSocket::Connect(listener.Port()));
    wanted = Waiting;
    io.run_for(HangGuard);
    ASSERT_EQ(accepted.size(), Waiting);

    // Having found no more, the listener waits for the next one.
    clients.push_back(TSocket::Connect(listener.Port()));
    wanted = Waiting + 1;
    io.restart();
    io.run_for(HangGuard);
    ASSERT_EQ(accepted.size(), Waiting + 1);

    for (std::size_t index = 0; index < accepted.size(); ++index) {
        auto& [socket, address] = accepted[index];
        EXPECT_EQ(address.address(), asio::ip::address_v4::loopback());
        EXPECT_EQ(address.port(), clients[index].LocalPort());
        ExpectReadyForTheRelay(socket);
    }
}

// From here on this process is a host without IPv6: the system refuses every IPv6 socket with
// EAFNOSUPPORT (a seccomp filter, which cannot be taken back).
void DenyIPv6Sockets()
{
    const auto op = [](std::uint32_t ACode, std::uint32_t AValue, std::uint8_t AIfTrue = 0, std::uint8_t AIfFalse = 0) {
        return sock_filter{static_cast<std::uint16_t>(ACode), AIfTrue, AIfFalse, AValue};
    };
    sock_filter filter[] = {
        op(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),   op(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 0, 3),
        op(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args)), op(BPF_JMP | BPF_JEQ | BPF_K, AF_INET6, 0, 1),
        op(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAFNOSUPPORT),      op(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        std::abort();
}

// Listening on every address takes IPv4 alone there, instead of failing to start.
TEST(RelayListenerDeathTest, WithoutIPv6EveryAddressIsEveryIPv4Address)
{
    EXPECT_EXIT(
        {
            DenyIPv6Sockets();
            asio::io_context io(1);
            bool accepted = false;
            TSocksListener listener({&io}, [&](TRelaySocket, const asio::ip::tcp::endpoint&) {
                accepted = true;
                io.stop();
            });
            listener.Open(std::nullopt, 0);
            listener.Start();
            TSocket client = TSocket::Connect(listener.Port());
            io.run_for(HangGuard);
            std::exit(accepted ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

class TConnectWatch final : public IRelayConnectOwner, public std::enable_shared_from_this<TConnectWatch> {
public:
    std::shared_ptr<void> KeepAlive() override { return shared_from_this(); }
    void RemoteConnectDone(std::uint32_t, const asio::error_code& AError) override
    {
        EXPECT_FALSE(Outcome.has_value()) << "the outcome came twice";
        Outcome = AError;
    }

    std::optional<asio::error_code> Outcome;
};

struct TConnectAttempt {
    asio::io_context Io{1};
    TRelaySocket Socket{Io};
    std::shared_ptr<TConnectWatch> Watch = std::make_shared<TConnectWatch>();
    // Set when the attempt failed at once.
    asio::error_code AtOnce;

    explicit TConnectAttempt(std::uint16_t APort)
    {
        ConnectRelaySocket(Socket, {asio::ip::address_v4::loopback(), APort}, 1, *Watch, AtOnce);
    }

    // How the attempt ended, either way.
    asio::error_code Outcome()
    {
        if (AtOnce)
            return AtOnce;
        while (!Watch->Outcome && Io.run_one_for(HangGuard) != 0) {
        }
        EXPECT_TRUE(Watch->Outcome.has_value()) << "no outcome";
        return Watch->Outcome.value_or(asio::error::timed_out);
    }
};

TEST(RelayConnect, ConnectsToAListeningTargetReadyForTheRelay)
{
    TTarget target(TTarget::Echo());
    TConnectAttempt attempt(target.Port());
    const asio::error_code outcome = attempt.Outcome();
    ASSERT_FALSE(outcome) << outcome.message();
    EXPECT_EQ(attempt.Socket.remote_endpoint().port(), target.Port());
    ExpectReadyForTheRelay(attempt.Socket);
}

TEST(RelayConnect, ARefusedConnectionIsReportedAsRefused)
{
    TConnectAttempt attempt(FreePort());
    EXPECT_EQ(attempt.Outcome(), asio::error::connection_refused);
}

// A target whose backlog is full drops the connection request: the attempt goes on until the
// socket is closed, and then ends as aborted.
TEST(RelayConnect, ClosingTheSocketEndsAnAttemptStillUnderWay)
{
    platform::TFileDescriptor listening(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listening.Get(), reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listening.Get(), 0), 0);
    ASSERT_EQ(::getsockname(listening.Get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::uint16_t port = ntohs(address.sin_port);
    TSocket filler = TSocket::Connect(port);

    TConnectAttempt attempt(port);
    ASSERT_FALSE(attempt.AtOnce) << attempt.AtOnce.message();
    attempt.Io.poll();
    ASSERT_FALSE(attempt.Watch->Outcome.has_value()) << attempt.Watch->Outcome->message();
    attempt.Socket.close();
    EXPECT_EQ(attempt.Outcome(), asio::error::operation_aborted);
}

} // namespace
