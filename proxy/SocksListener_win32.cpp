#include "SocksListener.h"

// Windows has no port shared between sockets for the kernel to balance, so one acceptor serves
// every thread's clients. No SO_REUSEADDR either: here it lets another program bind the same
// port and take the clients over.

std::size_t TSocksListener::AcceptorsPerFamily(std::size_t)
{
    return 1;
}

void TSocksListener::SetSharingOptions(TRelayAcceptor&, asio::error_code& AError)
{
    AError.clear();
}
