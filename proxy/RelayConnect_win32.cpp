/*
 * Lets asio open the socket and run the connect; the first failing setup step leaves its error in
 * AError.
 */
#include "RelayConnect.h"

void ConnectRelaySocket(TRelaySocket& ASocket, const asio::ip::tcp::endpoint& AEndpoint, std::uint32_t AAttempt,
                        IRelayConnectOwner& AOwner, asio::error_code& AError)
{
    ASocket.open(AEndpoint.protocol(), AError);
    if (!AError)
        ASocket.non_blocking(true, AError);
    if (!AError)
        ASocket.set_option(asio::ip::tcp::no_delay(true), AError);
    if (AError)
        return;
    // The captured keep-alive holds the owner until the handler runs.
    ASocket.async_connect(AEndpoint,
                          [&AOwner, AAttempt, keep = AOwner.KeepAlive()](const asio::error_code& AConnectError) {
                              AOwner.RemoteConnectDone(AAttempt, AConnectError);
                          });
}
