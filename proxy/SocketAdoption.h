#pragma once

// Linux only: sockets the relay opens itself (accept4, socket) with SOCK_NONBLOCK and
// SOCK_CLOEXEC, handed to asio as they are. asio would otherwise ask the system once more to make
// each socket non-blocking before its first operation, and remove it from epoll before closing it
// in case another descriptor shared it; neither is needed for these sockets, which are never
// duplicated.

#include <asio/error_code.hpp>

#include "RelaySocket.h"
#include "platform/FileDescriptor.h"

// ASocket (closed) takes over AFd, a non-blocking TCP socket of AProtocol's family, and owns it
// from then on; on failure AFd is closed and AError says why.
void AdoptSocket(TRelaySocket& ASocket, const asio::ip::tcp& AProtocol, platform::TFileDescriptor AFd,
                 asio::error_code& AError);
