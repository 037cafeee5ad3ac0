#include "SocksListener.h"

// Windows has no port shared between sockets for the kernel to balance, so one acceptor serves
// every thread's clients. No SO_REUSEADDR either: here it lets another program bind the same
// port and take the clients over.

namespace {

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

std::size_t TSocksListener::AcceptorsPerFamily(std::size_t)
{
    return 1;
}

// The one acceptor's thread opens the sockets of every thread: one thread per io_context, with
// asio's own locking.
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

void TSocksListener::Accept(TAcceptor& AAcceptor)
{
    AAcceptor.Acceptor.async_accept(AAcceptor.Peer,
                                    [this, &AAcceptor](const asio::error_code& AError, TRelaySocket APeer) {
                                        if (!AAcceptor.Acceptor.is_open() || AError == asio::error::operation_aborted)
                                            return;
                                        if (OutOfResources(AError)) {
                                            PauseAccepting(AAcceptor);
                                            return;
                                        }
                                        asio::error_code ec;
                                        if (!AError)
                                            APeer.non_blocking(true, ec);
                                        if (!AError && !ec)
                                            APeer.set_option(asio::ip::tcp::no_delay(true), ec);
                                        if (!AError && !ec)
                                            Hand(std::move(APeer), AAcceptor.Peer);
                                        Accept(AAcceptor);
                                    });
}
