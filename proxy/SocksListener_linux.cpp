#include "SocksListener.h"

#include <cerrno>
#include <initializer_list>

#include <asio/post.hpp>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "SocketAdoption.h"

// Clients are taken with accept4, non-blocking from the start, as many as are waiting at one
// wake-up; accepted sockets inherit TCP_NODELAY from their listening socket here.

namespace {

using TReusePort = asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>;

// Clients taken at one turn before the thread's other work gets its own.
constexpr int MaxAcceptsPerTurn = 32;
// Each thread's listening socket has a queue of its own, and each thread takes every client
// waiting at a wake-up: a short queue per socket is enough.
constexpr int ListenBacklogSize = 15;

} // namespace

// The socket, its family or the address refused. asio reports these in its own system category,
// which compares equal to no std::errc condition: they are told apart by the system's values.
bool TSocksListener::MeansNoIPv6(const asio::error_code& AError)
{
    const auto& category = asio::error::get_system_category();
    for (const int value : {EAFNOSUPPORT, EADDRNOTAVAIL, EPROTONOSUPPORT})
        if (AError == asio::error_code(value, category))
            return true;
    return false;
}

int TSocksListener::ListenBacklog()
{
    return ListenBacklogSize;
}

// One wait for readiness, after which Accept takes every client that is there.
int TSocksListener::AcceptsOutstanding()
{
    return 1;
}

std::size_t TSocksListener::AcceptorsPerFamily(std::size_t AThreads)
{
    return AThreads;
}

// Each thread accepts its own clients, and a socket is only ever used on the thread of its own
// io_context (other threads post to that thread): the reactor need not lock a socket's state
// around each of its operations.
int TSocksListener::IoConcurrencyHint()
{
    return ASIO_CONCURRENCY_HINT_UNSAFE_IO;
}

void TSocksListener::SetSharingOptions(TRelayAcceptor& AAcceptor, asio::error_code& AError)
{
    AAcceptor.set_option(asio::socket_base::reuse_address(true), AError);
    if (!AError)
        AAcceptor.set_option(TReusePort(true), AError);
}

// Accept asks for the next client until there is none, so the listening socket must not block.
void TSocksListener::SetListenOptions(TRelayAcceptor& AAcceptor, asio::error_code& AError)
{
    AAcceptor.non_blocking(true, AError);
    if (!AError)
        AAcceptor.set_option(asio::ip::tcp::no_delay(true), AError);
}

// A wait for readiness only after accept4 found no client: the wait then sees the next one come.
void TSocksListener::Accept(TAcceptor& AAcceptor)
{
    auto& acceptor = AAcceptor.Acceptor;
    for (int taken = 0; taken < MaxAcceptsPerTurn; ++taken) {
        if (!acceptor.is_open())
            return;
        auto length = static_cast<socklen_t>(AAcceptor.Peer.capacity());
        platform::TFileDescriptor fd(
            ::accept4(acceptor.native_handle(), AAcceptor.Peer.data(), &length, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.IsValid()) {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK) {
                acceptor.async_wait(asio::socket_base::wait_read, [this, &AAcceptor](const asio::error_code& AError) {
                    if (!AError)
                        Accept(AAcceptor);
                });
                return;
            }
            if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
                PauseAccepting(AAcceptor);
                return;
            }
            continue; // that client is gone (aborted, say); the next one may be fine
        }
        AAcceptor.Peer.resize(length);
        TRelaySocket peer(acceptor.get_executor());
        asio::error_code error;
        AdoptSocket(peer, AAcceptor.Peer.protocol(), std::move(fd), error);
        if (!error)
            Hand(std::move(peer), AAcceptor.Peer);
    }
    asio::post(acceptor.get_executor(), [this, &AAcceptor] { Accept(AAcceptor); });
}
