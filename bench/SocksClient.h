#pragma once

#include <optional>

#include "BenchSocket.h"

namespace bench {

// How the load generator reaches a target: straight, or through a SOCKS5 relay.
struct TRoute {
    std::optional<TEndpoint> Proxy;
};

// A connection to ATarget along ARoute. Through a relay: greeting offering "no authentication",
// then a CONNECT request for the IPv4 address of ATarget, each sent only after the previous
// reply has arrived (a relay may take every chunk as one whole message), each reply checked.
TFileDescriptor OpenRoute(const TRoute& ARoute, const TEndpoint& ATarget, bool ANoDelay, int ATimeoutMs);

} // namespace bench
