#pragma once

// TCP keepalive for the sockets of a relayed connection, so that a peer that is unplugged,
// rebooted or cut off by a router's dropped NAT entry is noticed and its connection closed. Plain
// functions; called on the thread that owns the socket.

#include <cstdint>

#include <asio/error_code.hpp>

#include "RelaySocket.h"

struct TRelayKeepAlive {
    // Quiet seconds before the first probe; 0: no keepalive.
    std::uint32_t IdleSeconds = 0;
    std::uint32_t IntervalSeconds = 0;
    // Probes unanswered before the peer counts as dead.
    std::uint32_t Probes = 0;

    // How long a dead peer goes unnoticed at most: the probes' whole schedule.
    std::uint64_t DeadAfterMs() const
    {
        return (std::uint64_t{IdleSeconds} + std::uint64_t{IntervalSeconds} * Probes) * 1000;
    }
};

// Switches keepalive on ASocket on with AKeepAlive's schedule. Keepalive sends no probe while
// sent bytes wait to be acknowledged, so the same length also limits how long they may wait
// (Linux: TCP_USER_TIMEOUT; Windows: TCP_MAXRT, where the system has it). Nothing is set when
// AKeepAlive.IdleSeconds is 0. AError says why a required option could not be set.
void SetRelayKeepAlive(TRelaySocket& ASocket, const TRelayKeepAlive& AKeepAlive, asio::error_code& AError);

// Where accepted sockets take these options over from their listening socket (Linux), the
// listening sockets get them instead, so that a client's socket costs no calls for them: then
// this sets them on AAcceptor and returns true. Elsewhere it does nothing and returns false, and
// each client's socket gets them itself.
bool SetInheritedRelayKeepAlive(TRelayAcceptor& AAcceptor, const TRelayKeepAlive& AKeepAlive, asio::error_code& AError);
