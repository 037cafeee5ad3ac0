#pragma once

// The listening side of the relay: one acceptor for every IPv4 address and, where the system has
// IPv6, one for every IPv6 address (or, when told, one for a single address). Where the system
// lets sockets share a port (Linux: SO_REUSEPORT) every I/O thread has its own acceptors, so that
// the kernel spreads new clients over the threads, and a client is served on the thread that
// accepted it. Elsewhere the first thread accepts them all, with several accepts outstanding, and
// hands them to the threads in turn. A client is handed over non-blocking with TCP_NODELAY. Out
// of file descriptors an acceptor pauses for a moment instead of failing or spinning. Open and
// Start run before the I/O threads do; Stop may be called from any thread; everything else runs
// on the acceptors' own threads.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include "RelaySocket.h"

class TSocksListener {
public:
    // Gets each accepted socket (non-blocking, TCP_NODELAY), on the thread of its io_context, and
    // the client's address.
    using TAcceptHandler = std::function<void(TRelaySocket APeer, const asio::ip::tcp::endpoint& AAddress)>;

    // Acceptors (per address family) on AContexts: one for each where the system shares a port
    // between them, on the first one only otherwise.
    TSocksListener(std::vector<asio::io_context*> AContexts, TAcceptHandler AOnAccept);

    // Binds and listens on AAddress (every IPv4 and IPv6 address when empty); port 0 takes a free
    // port. Raises EFerrolinkError with the system's message when that fails.
    void Open(const std::optional<asio::ip::address>& AAddress, std::uint16_t APort);
    std::uint16_t Port() const { return FPort; }
    // The listening sockets once Open has run, for options their clients' sockets take over.
    std::vector<TRelayAcceptor*> Acceptors() const
    {
        std::vector<TRelayAcceptor*> acceptors;
        for (const auto& acceptor : FAcceptors)
            acceptors.push_back(&acceptor->Acceptor);
        return acceptors;
    }

    void Start();
    // Closes the acceptors; returns at once, the closing runs on the I/O threads.
    void Stop();

    // How the io_contexts given to the listener must be made (their concurrency hint) for the
    // way this system's listener hands sockets to them.
    static int IoConcurrencyHint();

private:
    struct TAcceptor {
        explicit TAcceptor(asio::io_context& AContext) : Acceptor(AContext), Pause(AContext) {}
        TRelayAcceptor Acceptor;
        asio::steady_timer Pause;
        asio::ip::tcp::endpoint Peer;
    };

    bool TryOpen(const std::optional<asio::ip::address>& AAddress, std::uint16_t APort, asio::error_code& AError);
    // Opens one acceptor per context on AEndpoint; with port 0 the first one picks the port.
    void OpenFamily(const asio::ip::tcp::endpoint& AEndpoint, asio::error_code& AError);
    // Whether AError, from opening or binding an IPv6 acceptor, says that this host has no IPv6.
    static bool MeansNoIPv6(const asio::error_code& AError);
    // Acceptors per address family for AThreads I/O threads on this system.
    static std::size_t AcceptorsPerFamily(std::size_t AThreads);
    // What a listening socket needs between open and bind on this system.
    static void SetSharingOptions(TRelayAcceptor& AAcceptor, asio::error_code& AError);
    // The queue of clients not yet accepted, per listening socket, on this system.
    static int ListenBacklog();
    // Accepts kept waiting on each listening socket at once on this system.
    static int AcceptsOutstanding();
    // What a listening socket needs before it listens on this system.
    static void SetListenOptions(TRelayAcceptor& AAcceptor, asio::error_code& AError);
    static void OpenOne(TAcceptor& AAcceptor, const asio::ip::tcp::endpoint& AEndpoint, asio::error_code& AError);
    // Takes the clients waiting on AAcceptor and waits for more, the system's way.
    void Accept(TAcceptor& AAcceptor);
    // Out of descriptors: the pending clients stay in the backlog until some are free again.
    void PauseAccepting(TAcceptor& AAcceptor);
    void Hand(TRelaySocket APeer, const asio::ip::tcp::endpoint& AAddress);

    std::vector<asio::io_context*> FContexts;
    TAcceptHandler FOnAccept;
    std::vector<std::unique_ptr<TAcceptor>> FAcceptors;
    std::uint16_t FPort = 0;
    // Where the next client goes, where one thread accepts for all (only that thread uses it).
    std::size_t FNextContext = 0;
};
