#include "SocketAdoption.h"

#include <asio/detail/socket_ops.hpp>

namespace {

// The state asio keeps of a socket is not public; a pointer to its member, formed inside a class
// derived from the socket, reaches it on any socket.
class TSocketState : private TRelaySocket {
public:
    static asio::detail::socket_ops::state_type& Of(TRelaySocket& ASocket)
    {
        return (ASocket.*(&TSocketState::impl_)).get_implementation().state_;
    }
};

} // namespace

void AdoptSocket(TRelaySocket& ASocket, const asio::ip::tcp& AProtocol, platform::TFileDescriptor AFd,
                 asio::error_code& AError)
{
    ASocket.assign(AProtocol, AFd.Get(), AError);
    if (AError)
        return;
    (void)AFd.Release();
    namespace ops = asio::detail::socket_ops;
    auto& state = TSocketState::Of(ASocket);
    state = static_cast<ops::state_type>((state | ops::user_set_non_blocking | ops::internal_non_blocking) &
                                         ~ops::possible_dup);
}
