#include "SocksListener.h"

#include <asio/post.hpp>

// Windows has no port shared between sockets for the kernel to balance, so one acceptor serves
// every thread's clients. No SO_REUSEADDR either: here it lets another program bind the same
// port and take the clients over.
//
// A burst of clients (a shop's registers all reconnecting at once) must not overflow the queue:
// the system's largest backlog, and several accepts waiting at once so that the next client is
// taken while the last one is handed over. Each client's socket is made on the next I/O thread's
// io_context and its connection starts there, so relaying is spread over every thread.

namespace {

constexpr int OutstandingAccepts = 16;

bool OutOfResources(const asio::error_code& AError)
{
    return AError == asio::error::no_descriptors || AError == asio::error::no_buffer_space ||
           AError == asio::error::no_memory;
}

} // namespace

// The socket, its family or the address refused. asio reports these in its own system category,
// which compares equal to no std::errc condition: they are told apart by the system's values.
bool TSocksListener::MeansNoIPv6(const asio::error_code& AError)
{
    const auto& category = asio::error::get_system_category();
    for (const int value : {WSAEAFNOSUPPORT, WSAEADDRNOTAVAIL, WSAEPROTONOSUPPORT})
        if (AError == asio::error_code(value, category))
            return true;
    return false;
}

// SOMAXCONN lets the system choose its largest queue.
int TSocksListener::ListenBacklog()
{
    return SOMAXCONN;
}

int TSocksListener::AcceptsOutstanding()
{
    return OutstandingAccepts;
}

std::size_t TSocksListener::AcceptorsPerFamily(std::size_t)
{
    return 1;
}

// Sockets are made on one thread and used on another: the io_contexts lock their own state.
int TSocksListener::IoConcurrencyHint()
{
    return 1;
}

void TSocksListener::SetSharingOptions(TRelayAcceptor&, asio::error_code& AError)
{
    AError.clear();
}

void TSocksListener::SetListenOptions(TRelayAcceptor&, asio::error_code& AError)
{
    AError.clear();
}

// One of the outstanding accepts; it is issued again as soon as it completes.
void TSocksListener::Accept(TAcceptor& AAcceptor)
{
    asio::io_context& target = *FContexts[FNextContext];
    FNextContext = (FNextContext + 1) % FContexts.size();
    AAcceptor.Acceptor.async_accept(target.get_executor(), [this, &AAcceptor](const asio::error_code& AError,
                                                                              TRelaySocket APeer) {
        if (!AAcceptor.Acceptor.is_open() || AError == asio::error::operation_aborted)
            return;
        if (OutOfResources(AError)) {
            PauseAccepting(AAcceptor);
            return;
        }
        Accept(AAcceptor);
        if (AError)
            return;
        asio::error_code ec;
        const asio::ip::tcp::endpoint address = APeer.remote_endpoint(ec);
        if (!ec)
            APeer.non_blocking(true, ec);
        if (!ec)
            APeer.set_option(asio::ip::tcp::no_delay(true), ec);
        if (ec)
            return; // that client is gone already
        // The connection lives on its socket's thread from its first step.
        auto executor = APeer.get_executor();
        asio::post(executor, [this, peer = std::move(APeer), address]() mutable { Hand(std::move(peer), address); });
    });
}
