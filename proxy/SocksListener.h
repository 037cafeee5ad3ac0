#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

// The listening side of the relay: one acceptor on every IPv4 address and, where the system has
// IPv6, one on every IPv6 address, both on the same port. Out of file descriptors it pauses
// accepting for a moment instead of failing or spinning.
class TSocksListener {
public:
    // Gets each accepted socket and the client's address.
    using TAcceptHandler =
        std::function<void(asio::ip::tcp::socket APeer, const asio::ip::tcp::endpoint& AAddress)>;

    // Listens on the first of AContexts; accepted sockets go to each of them in turn.
    TSocksListener(std::vector<asio::io_context*> AContexts, TAcceptHandler AOnAccept);

    // Binds and listens; port 0 takes a free port. Raises EFerrolinkError with the system's
    // message when that fails.
    void Open(std::uint16_t APort);
    std::uint16_t Port() const { return FPort; }

    void Start();
    // Closes the acceptors; returns at once, the closing runs on the I/O threads.
    void Stop();

private:
    struct TAcceptor {
        explicit TAcceptor(const asio::any_io_executor& AExecutor)
            : Acceptor(AExecutor), Pause(AExecutor)
        {
        }
        asio::ip::tcp::acceptor Acceptor;
        asio::steady_timer Pause;
        asio::ip::tcp::endpoint Peer;
    };

    bool TryOpen(std::uint16_t APort, asio::error_code& AError);
    void OpenOne(TAcceptor& AAcceptor, const asio::ip::tcp::endpoint& AEndpoint,
                 asio::error_code& AError);
    void Accept(TAcceptor& AAcceptor);
    void OnAccepted(TAcceptor& AAcceptor, const asio::error_code& AError,
                    asio::ip::tcp::socket APeer);

    std::vector<asio::io_context*> FContexts;
    std::size_t FNextContext = 0;
    asio::strand<asio::io_context::executor_type> FStrand;
    TAcceptHandler FOnAccept;
    std::vector<std::unique_ptr<TAcceptor>> FAcceptors;
    std::uint16_t FPort = 0;
};
