#include "RelayKeepAlive.h"

#include <cerrno>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

bool SetInt(int AFd, int ALevel, int AName, unsigned AValue)
{
    const int value = static_cast<int>(AValue);
    return ::setsockopt(AFd, ALevel, AName, &value, sizeof value) == 0;
}

} // namespace

void SetRelayKeepAlive(TRelaySocket& ASocket, const TRelayKeepAlive& AKeepAlive, asio::error_code& AError)
{
    if (AKeepAlive.IdleSeconds == 0)
        return;
    const int fd = ASocket.native_handle();
    if (!SetInt(fd, IPPROTO_TCP, TCP_KEEPIDLE, AKeepAlive.IdleSeconds) ||
        !SetInt(fd, IPPROTO_TCP, TCP_KEEPINTVL, AKeepAlive.IntervalSeconds) ||
        !SetInt(fd, IPPROTO_TCP, TCP_KEEPCNT, AKeepAlive.Probes) ||
        !SetInt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, static_cast<unsigned>(AKeepAlive.DeadAfterMs())) ||
        !SetInt(fd, SOL_SOCKET, SO_KEEPALIVE, 1))
        AError = {errno, asio::error::get_system_category()};
}
