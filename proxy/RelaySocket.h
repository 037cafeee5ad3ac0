#pragma once

#include <asio/basic_socket_acceptor.hpp>
#include <asio/basic_stream_socket.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

// The relay's sockets and acceptors. Each I/O thread runs an io_context of its own, so they are
// bound to an io_context's executor rather than to a polymorphic one: that is a pointer instead of
// a type-erased object, in every socket and in every operation pending on one, which is most of
// what an idle relayed connection holds.
using TRelaySocket = asio::basic_stream_socket<asio::ip::tcp, asio::io_context::executor_type>;
using TRelayAcceptor = asio::basic_socket_acceptor<asio::ip::tcp, asio::io_context::executor_type>;
