#pragma once

// The relay's outgoing connections: a non-blocking TCP socket with TCP_NODELAY, connected while
// the I/O thread goes on with other work.

#include <cstdint>
#include <memory>

#include <asio/error_code.hpp>
#include <asio/ip/tcp.hpp>

#include "RelaySocket.h"

// Who waits for a connection being made.
class IRelayConnectOwner {
public:
    virtual ~IRelayConnectOwner() = default;

    // Holds the owner while the connection is being made.
    virtual std::shared_ptr<void> KeepAlive() = 0;
    // On the socket's executor: attempt AAttempt has made the connection (AError empty) or failed.
    // After the socket was closed, with asio::error::operation_aborted; an attempt given up for a
    // newer one may still report, even as a success, and is told apart by its number.
    virtual void RemoteConnectDone(std::uint32_t AAttempt, const asio::error_code& AError) = 0;
};

// Opens ASocket (closed) for AEndpoint's family and starts connecting it to AEndpoint. When that
// fails at once, AError says why and nothing follows; otherwise AOwner.RemoteConnectDone follows
// with AAttempt.
void ConnectRelaySocket(TRelaySocket& ASocket, const asio::ip::tcp::endpoint& AEndpoint, std::uint32_t AAttempt,
                        IRelayConnectOwner& AOwner, asio::error_code& AError);
