#pragma once

// The relay's optional limits and listen address, and how they are read from the settings.
// Plain values; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <asio/ip/address.hpp>

#include "ferrolink.Server.Params.h"

struct TRelayOptions {
    // Listen on this address only; every IPv4 and IPv6 address when empty.
    std::optional<asio::ip::address> ListenAddress;
    // Clients served at once; beyond it new clients are closed at once. 0: no limit.
    std::size_t MaxConnections = 0;
    // A relayed connection with no bytes either way for this long is closed. 0: never.
    std::uint32_t IdleTimeoutSeconds = 0;
    // From the request until the target answers: the name lookup and the first connect attempt
    // together, then each further address of the name on its own. Above the systems' own
    // attempts at SYN retries on Windows (about 21 s), so that it only ever shortens a wait.
    std::uint32_t ConnectTimeoutSeconds = 30;
    // From accepting a client until its whole request has come; a client still negotiating then
    // is closed.
    std::uint32_t NegotiationTimeoutSeconds = 30;
    // TCP keepalive on both sockets of a relayed connection: quiet seconds before the first
    // probe (0: no keepalive), seconds between probes, probes unanswered before the peer counts
    // as dead. Data left unacknowledged for as long as all that also counts the peer as dead.
    std::uint32_t KeepAliveSeconds = 60;
    std::uint32_t KeepAliveIntervalSeconds = 10;
    std::uint32_t KeepAliveProbes = 5;
};

// The options the settings ask for. A value that cannot be read (not an address, not a whole
// number of at least 1; for KeepAlive at least 0) is left out, so that its default applies, and named in AErrors as
// "<key>: ignored value: <value>".
TRelayOptions RelayOptionsFromSettings(const TServerParamsRec& ARec, std::vector<std::string>& AErrors);
