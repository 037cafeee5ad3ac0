/*
 * Thin blocking wrappers over IPv4 TCP sockets for the benchmark: endpoint parsing, a loopback
 * listener, a connect with per-socket time-outs, and loops that send or receive an exact byte
 * count. Every failure leaves as an EBenchError whose text comes from RaiseSystemError or a fixed
 * message. ConnectTo sets the time-outs before connecting, so the same limit bounds the connect
 * and every later SendAll and RecvExact on that socket.
 */
#include "BenchSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <charconv>
#include <utility>

#include <fmt/format.h>

#include "BenchError.h"

namespace bench {

std::string TEndpoint::Text() const
{
    return fmt::format("{}:{}", Host, Port);
}

TEndpoint ParseEndpoint(const std::string& AText)
{
    const auto colon = AText.rfind(':');
    if (colon == std::string::npos || colon == 0)
        throw EBenchError(fmt::format("not host:port: \"{}\"", AText));
    TEndpoint result;
    result.Host = AText.substr(0, colon);
    const char* first = AText.data() + colon + 1;
    const char* last = AText.data() + AText.size();
    // Parsing straight into the 16-bit Port makes a value such as 70000 fail with
    // result_out_of_range instead of wrapping.
    const auto [end, ec] = std::from_chars(first, last, result.Port);
    in_addr probe{};
    if (ec != std::errc() || end != last || first == last || ::inet_pton(AF_INET, result.Host.c_str(), &probe) != 1)
        throw EBenchError(fmt::format("not an IPv4 host:port: \"{}\"", AText));
    return result;
}

void RaiseSystemError(const std::string& AWhat)
{
    throw EBenchError(fmt::format("{}: {}", AWhat, std::strerror(errno)));
}

namespace {

sockaddr_in ToSockAddr(const TEndpoint& AEndpoint)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(AEndpoint.Port);
    if (::inet_pton(AF_INET, AEndpoint.Host.c_str(), &address.sin_addr) != 1)
        throw EBenchError(fmt::format("not an IPv4 address: \"{}\"", AEndpoint.Host));
    return address;
}

void SetTimeouts(int AFd, int ATimeoutMs)
{
    timeval limit{};
    // Splits milliseconds into a timeval, e.g. 2500 ms gives 2 s and 500000 us; a zero limit means
    // the socket never times out.
    limit.tv_sec = ATimeoutMs / 1000;
    limit.tv_usec = (ATimeoutMs % 1000) * 1000;
    if (::setsockopt(AFd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0 ||
        ::setsockopt(AFd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0)
        RaiseSystemError("setsockopt(SO_RCVTIMEO/SO_SNDTIMEO)");
}

} // namespace

TFileDescriptor ListenLoopback()
{
    TFileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.IsValid())
        RaiseSystemError("socket");
    const int on = 1;
    ::setsockopt(socket.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Port 0 lets the system pick a free port; LocalPort reads it back from the bound socket.
    const sockaddr_in address = ToSockAddr({"127.0.0.1", 0});
    if (::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        RaiseSystemError("bind 127.0.0.1:0");
    if (::listen(socket.Get(), SOMAXCONN) != 0)
        RaiseSystemError("listen");
    return socket;
}

std::uint16_t LocalPort(int AFd)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(AFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        RaiseSystemError("getsockname");
    return ntohs(address.sin_port);
}

TFileDescriptor ConnectTo(const TEndpoint& AEndpoint, bool ANoDelay, int ATimeoutMs)
{
    TFileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.IsValid())
        RaiseSystemError("socket");
    // Set before connect so that the send time-out also limits the connect itself.
    SetTimeouts(socket.Get(), ATimeoutMs);
    if (ANoDelay) {
        const int on = 1;
        if (::setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0)
            RaiseSystemError("setsockopt(TCP_NODELAY)");
    }
    const sockaddr_in address = ToSockAddr(AEndpoint);
    while (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // On Linux a blocking connect that outlasts the send time-out fails with EINPROGRESS,
        // which is why that code is reported as a time-out.
        if (errno == EINPROGRESS)
            throw EBenchError("connect to " + AEndpoint.Text() + ": timed out");
        if (errno != EINTR)
            RaiseSystemError("connect to " + AEndpoint.Text());
    }
    return socket;
}

void SendAll(int AFd, const void* AData, std::size_t ASize)
{
    auto* data = static_cast<const char*>(AData);
    while (ASize > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error rather than a SIGPIPE
        // that would end the process.
        const ssize_t sent = ::send(AFd, data, ASize, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            // With SO_SNDTIMEO set, a send that waits past the limit fails with EAGAIN or
            // EWOULDBLOCK.
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                throw EBenchError("send: timed out");
            RaiseSystemError("send");
        }
        data += sent;
        ASize -= static_cast<std::size_t>(sent);
    }
}

void RecvExact(int AFd, void* AData, std::size_t ASize)
{
    auto* data = static_cast<char*>(AData);
    while (ASize > 0) {
        const ssize_t received = ::recv(AFd, data, ASize, 0);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                throw EBenchError("recv: timed out");
            RaiseSystemError("recv");
        }
        // Zero means an orderly close by the peer; the message gives how many bytes were still
        // missing.
        if (received == 0)
            throw EBenchError(
                fmt::format("recv: the peer closed the connection with {} byte(s) still expected", ASize));
        data += received;
        ASize -= static_cast<std::size_t>(received);
    }
}

void RaiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        RaiseSystemError("getrlimit(RLIMIT_NOFILE)");
    // Only the soft limit can move here; the hard limit is the ceiling, so a soft limit already at
    // it is left alone.
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            RaiseSystemError("setrlimit(RLIMIT_NOFILE)");
    }
}

} // namespace bench
