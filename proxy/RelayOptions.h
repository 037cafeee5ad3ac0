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
};

// The options the settings ask for. A value that cannot be read (not an address, not a whole
// number of at least 1) is left out, so that its default applies, and named in AErrors as
// "<key>: ignored value: <value>".
TRelayOptions RelayOptionsFromSettings(const TServerParamsRec& ARec, std::vector<std::string>& AErrors);
