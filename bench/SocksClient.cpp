/*
 * Opens a connection to a target either directly or through a SOCKS5 relay that is offered only
 * the no-authentication method. Through a relay, Negotiate runs on the connected socket before it
 * is returned, so the caller receives a stream that is already joined to the target.
 */
#include "SocksClient.h"

#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "BenchError.h"

namespace bench {

namespace {

void Negotiate(int AFd, const TEndpoint& AProxy, const TEndpoint& ATarget)
{
    // SOCKS version 5, one method offered, method 0x00 (no authentication).
    const std::array<std::uint8_t, 3> greeting{0x05, 0x01, 0x00};
    SendAll(AFd, greeting.data(), greeting.size());
    std::array<std::uint8_t, 2> method{};
    RecvExact(AFd, method.data(), method.size());
    if (method[0] != 0x05 || method[1] != 0x00)
        throw EBenchError(fmt::format("{}: method reply {:02X} {:02X}", AProxy.Text(), method[0], method[1]));

    in_addr address{};
    if (::inet_pton(AF_INET, ATarget.Host.c_str(), &address) != 1)
        throw EBenchError(fmt::format("not an IPv4 address: \"{}\"", ATarget.Host));
    // Version 5, CONNECT, reserved zero, address type 1 (IPv4), followed by four address bytes and
    // the port.
    std::array<std::uint8_t, 10> request{0x05, 0x01, 0x00, 0x01};
    // s_addr is already in network order: its bytes go out as they lie in memory.
    std::memcpy(request.data() + 4, &address.s_addr, sizeof(address.s_addr));
    // The port goes out high byte first, e.g. 1080 is sent as 0x04 0x38.
    request[8] = static_cast<std::uint8_t>(ATarget.Port >> 8);
    request[9] = static_cast<std::uint8_t>(ATarget.Port & 0xFF);
    SendAll(AFd, request.data(), request.size());

    // A refusal is two bytes alone; success is the full ten-byte reply.
    std::array<std::uint8_t, 10> reply{};
    // Only the first two bytes are read at first, so a refusal that sends just those is reported
    // instead of waiting for eight more that never arrive.
    RecvExact(AFd, reply.data(), 2);
    if (reply[0] != 0x05 || reply[1] != 0x00)
        throw EBenchError(fmt::format("{}: CONNECT {} refused, reply {:02X} {:02X}", AProxy.Text(), ATarget.Text(),
                                      reply[0], reply[1]));
    RecvExact(AFd, reply.data() + 2, reply.size() - 2);
}

} // namespace

TFileDescriptor OpenRoute(const TRoute& ARoute, const TEndpoint& ATarget, bool ANoDelay, int ATimeoutMs)
{
    if (!ARoute.Proxy)
        return ConnectTo(ATarget, ANoDelay, ATimeoutMs);
    TFileDescriptor socket = ConnectTo(*ARoute.Proxy, ANoDelay, ATimeoutMs);
    Negotiate(socket.Get(), *ARoute.Proxy, ATarget);
    return socket;
}

} // namespace bench
