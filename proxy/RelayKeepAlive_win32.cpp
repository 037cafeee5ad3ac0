#include "RelayKeepAlive.h"

#include <winsock2.h>

#include <mstcpip.h>
#include <ws2tcpip.h>

namespace {

// Options of IPPROTO_TCP that the MinGW headers leave out (values of the Windows SDK's
// ws2ipdef.h): the probe count (Windows 10 1703 and later) and the longest time a sent segment
// is retransmitted, in seconds.
constexpr int TcpMaxRetransmitTime = 5; // TCP_MAXRT
constexpr int TcpKeepAliveCount = 16;   // TCP_KEEPCNT

} // namespace

void SetRelayKeepAlive(TRelaySocket& ASocket, const TRelayKeepAlive& AKeepAlive, asio::error_code& AError)
{
    if (AKeepAlive.IdleSeconds == 0)
        return;
    const SOCKET socket = ASocket.native_handle();
    const BOOL on = TRUE;
    tcp_keepalive values{};
    values.onoff = 1;
    values.keepalivetime = AKeepAlive.IdleSeconds * 1000;
    values.keepaliveinterval = AKeepAlive.IntervalSeconds * 1000;
    DWORD returned = 0;
    if (::setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on) != 0 ||
        ::WSAIoctl(socket, SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned, nullptr, nullptr) != 0) {
        AError = {::WSAGetLastError(), asio::error::get_system_category()};
        return;
    }
    // Refinements that older systems lack: there the probes are ten, and sent data waits for its
    // acknowledgement as long as the system's retransmissions last.
    const DWORD probes = AKeepAlive.Probes;
    ::setsockopt(socket, IPPROTO_TCP, TcpKeepAliveCount, reinterpret_cast<const char*>(&probes), sizeof probes);
    const DWORD maxRetransmitSeconds = static_cast<DWORD>(AKeepAlive.DeadAfterMs() / 1000);
    ::setsockopt(socket, IPPROTO_TCP, TcpMaxRetransmitTime, reinterpret_cast<const char*>(&maxRetransmitSeconds),
                 sizeof maxRetransmitSeconds);
}

// Whether an accepted socket takes these over from its listening socket is not documented here:
// each client's socket gets them itself.
bool SetInheritedRelayKeepAlive(TRelayAcceptor&, const TRelayKeepAlive&, asio::error_code&)
{
    return false;
}
