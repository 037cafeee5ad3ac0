/*
 * Builds the socket by hand, non-blocking and close-on-exec, sets TCP_NODELAY and starts connect
 * before AdoptSocket hands the descriptor to asio. The outcome is learned by waiting until the
 * socket is writable and then reading its pending error.
 */
#include "RelayConnect.h"

#include <cerrno>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "SocketAdoption.h"

namespace {

asio::error_code LastError()
{
    // Reads errno, so it must run right after the failing call, before anything else can change
    // errno.
    return {errno, asio::error::get_system_category()};
}

// A socket connecting without blocking becomes writable once the attempt is over; how it went is
// its pending error.
asio::error_code ConnectOutcome(TRelaySocket& ASocket)
{
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(ASocket.native_handle(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return LastError();
    return {error, asio::error::get_system_category()};
}

} // namespace

void ConnectRelaySocket(TRelaySocket& ASocket, const asio::ip::tcp::endpoint& AEndpoint, std::uint32_t AAttempt,
                        IRelayConnectOwner& AOwner, asio::error_code& AError)
{
    const asio::ip::tcp protocol = AEndpoint.protocol();
    platform::TFileDescriptor fd(
        ::socket(protocol.family(), protocol.type() | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol.protocol()));
    if (!fd.IsValid()) {
        AError = LastError();
        return;
    }
    const int on = 1;
    // EINPROGRESS is the usual answer of a non-blocking connect. An immediate success also goes
    // on, and its wait then completes at once with no pending error.
    if (::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0 ||
        (::connect(fd.Get(), AEndpoint.data(), static_cast<socklen_t>(AEndpoint.size())) != 0 &&
         errno != EINPROGRESS)) {
        AError = LastError();
        return;
    }
    AdoptSocket(ASocket, protocol, std::move(fd), AError);
    if (AError)
        return;
    // The captured keep-alive holds the owner until the handler runs. A wait error, such as
    // operation_aborted after a close, is passed on as it is; SO_ERROR is read only when the wait
    // itself succeeded.
    ASocket.async_wait(asio::socket_base::wait_write,
                       [&ASocket, &AOwner, AAttempt, keep = AOwner.KeepAlive()](const asio::error_code& AWaitError) {
                           AOwner.RemoteConnectDone(AAttempt, AWaitError ? AWaitError : ConnectOutcome(ASocket));
                       });
}
