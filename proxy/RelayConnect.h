#pragma once

// The relay's outgoing connections: a non-blocking TCP socket with TCP_NODELAY, connected while
// the I/O thread goes on with other work.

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
    // On the socket's executor: the connection is made (AError empty) or failed. After the socket
    // was closed, with asio::error::operation_aborted.
    virtual void RemoteConnectDone(const asio::error_code& AError) = 0;
};

// Opens ASocket (closed) for AEndpoint's family and starts connecting it to AEndpoint. When that
// fails at once, AError says why and nothing follows; otherwise AOwner.RemoteConnectDone follows.
void ConnectRelaySocket(TRelaySocket& ASocket, const asio::ip::tcp::endpoint& AEndpoint, IRelayConnectOwner& AOwner,
                        asio::error_code& AError);
