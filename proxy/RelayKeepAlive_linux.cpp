/*
 * Sets the Linux keepalive options with setsockopt on the raw descriptor, either of a connected
 * socket or of a listening one.
 */
#include "RelayKeepAlive.h"

#include <cerrno>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

// These options take an int, so the unsigned field is converted before the call.
bool SetInt(int AFd, int ALevel, int AName, unsigned AValue)
{
    const int value = static_cast<int>(AValue);
    return ::setsockopt(AFd, ALevel, AName, &value, sizeof value) == 0;
}

void SetKeepAlive(int AFd, const TRelayKeepAlive& AKeepAlive, asio::error_code& AError)
{
    if (AKeepAlive.IdleSeconds == 0)
        return;
    const int fd = AFd;
    // Stops at the first failing call and keeps its errno. SO_KEEPALIVE comes last, after the
    // schedule is set. Idle 60, interval 10 and 3 probes give a user timeout of (60 + 10 * 3) *
    // 1000 = 90000 ms.
    if (!SetInt(fd, IPPROTO_TCP, TCP_KEEPIDLE, AKeepAlive.IdleSeconds) ||
        !SetInt(fd, IPPROTO_TCP, TCP_KEEPINTVL, AKeepAlive.IntervalSeconds) ||
        !SetInt(fd, IPPROTO_TCP, TCP_KEEPCNT, AKeepAlive.Probes) ||
        !SetInt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, static_cast<unsigned>(AKeepAlive.DeadAfterMs())) ||
        !SetInt(fd, SOL_SOCKET, SO_KEEPALIVE, 1))
        AError = {errno, asio::error::get_system_category()};
}

} // namespace

void SetRelayKeepAlive(TRelaySocket& ASocket, const TRelayKeepAlive& AKeepAlive, asio::error_code& AError)
{
    SetKeepAlive(ASocket.native_handle(), AKeepAlive, AError);
}

// An accepted TCP socket is a copy of its listening socket: keepalive, its schedule and the user
// timeout come with it.
bool SetInheritedRelayKeepAlive(TRelayAcceptor& AAcceptor, const TRelayKeepAlive& AKeepAlive, asio::error_code& AError)
{
    SetKeepAlive(AAcceptor.native_handle(), AKeepAlive, AError);
    // On Linux accepted sockets inherit these options, so this is true whether or not setting them
    // worked; AError tells which.
    return true;
}
