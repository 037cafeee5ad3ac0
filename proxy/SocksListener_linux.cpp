#include "SocksListener.h"

#include <sys/socket.h>

namespace {

using TReusePort = asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>;

} // namespace

std::size_t TSocksListener::AcceptorsPerFamily(std::size_t AThreads)
{
    return AThreads;
}

void TSocksListener::SetSharingOptions(TRelayAcceptor& AAcceptor, asio::error_code& AError)
{
    AAcceptor.set_option(asio::socket_base::reuse_address(true), AError);
    if (!AError)
        AAcceptor.set_option(TReusePort(true), AError);
}
