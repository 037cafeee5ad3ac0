/*
 * Opens the listening sockets and keeps them accepting. Open retries TryOpen, which rebuilds
 * FAcceptors and FPort each time: OpenFamily makes one acceptor per context, up to
 * AcceptorsPerFamily, and OpenOne sets each one up. Start then posts the first accepts, Stop posts
 * the closing, and each runs on the acceptor's own executor. PauseAccepting waits AcceptPause and
 * then accepts again only if the acceptor is still open. Hand keeps an exception from the accept
 * handler away from the acceptor.
 */
#include "SocksListener.h"

#include <algorithm>
#include <chrono>

#include <asio/ip/v6_only.hpp>
#include <asio/post.hpp>

#include "FerrolinkError.h"
#include "platform/ErrorText.h"

namespace {

constexpr auto AcceptPause = std::chrono::milliseconds(100);
// With port 0 the IPv6 acceptors take the port the IPv4 ones got; another program may hold it.
constexpr int FreePortAttempts = 8;

} // namespace

TSocksListener::TSocksListener(std::vector<asio::io_context*> AContexts, TAcceptHandler AOnAccept)
    : FContexts(std::move(AContexts)), FOnAccept(std::move(AOnAccept))
{
}

void TSocksListener::Open(const std::optional<asio::ip::address>& AAddress, std::uint16_t APort)
{
    asio::error_code ec;
    for (int attempt = 0; attempt < FreePortAttempts; ++attempt) {
        if (TryOpen(AAddress, APort, ec))
            return;
        // Only the case where port 0 was asked on every address is retried: each attempt takes a
        // new free port for IPv4, which IPv6 may find taken.
        if (APort != 0 || AAddress || ec != asio::error::address_in_use)
            break;
    }
    // A failed Open leaves no acceptors behind.
    FAcceptors.clear();
    throw EFerrolinkError(platform::ErrorText(ec));
}

bool TSocksListener::TryOpen(const std::optional<asio::ip::address>& AAddress, std::uint16_t APort,
                             asio::error_code& AError)
{
    FAcceptors.clear();
    FPort = APort;
    if (AAddress) {
        OpenFamily({*AAddress, APort}, AError);
        return !AError;
    }
    OpenFamily({asio::ip::address_v4::any(), APort}, AError);
    if (AError)
        return false;
    const std::size_t v4Count = FAcceptors.size();
    // FPort, not APort: with port 0 the IPv6 acceptors bind the port the IPv4 ones got.
    OpenFamily({asio::ip::address_v6::any(), FPort}, AError);
    if (AError && MeansNoIPv6(AError)) {
        // A host without IPv6 keeps a listener on IPv4 only; the failed IPv6 acceptor was never
        // pushed, and resize drops any that were.
        FAcceptors.resize(v4Count);
        AError.clear();
    }
    return !AError;
}

void TSocksListener::OpenFamily(const asio::ip::tcp::endpoint& AEndpoint, asio::error_code& AError)
{
    asio::ip::tcp::endpoint endpoint = AEndpoint;
    const std::size_t count = std::min(AcceptorsPerFamily(FContexts.size()), FContexts.size());
    for (std::size_t index = 0; index < count; ++index) {
        auto acceptor = std::make_unique<TAcceptor>(*FContexts[index]);
        OpenOne(*acceptor, endpoint, AError);
        if (AError)
            return;
        // With port 0 the first acceptor gets the system's port, say 50123, and the rest of this
        // family bind 50123 too.
        if (endpoint.port() == 0) {
            endpoint.port(acceptor->Acceptor.local_endpoint(AError).port());
            if (AError)
                return;
            FPort = endpoint.port();
        }
        FAcceptors.push_back(std::move(acceptor));
    }
}

void TSocksListener::OpenOne(TAcceptor& AAcceptor, const asio::ip::tcp::endpoint& AEndpoint, asio::error_code& AError)
{
    auto& acceptor = AAcceptor.Acceptor;
    acceptor.open(AEndpoint.protocol(), AError);
    if (!AError)
        SetSharingOptions(acceptor, AError);
    // The IPv6 acceptor must not also claim IPv4 on the port the IPv4 acceptors hold.
    if (!AError && AEndpoint.address().is_v6())
        acceptor.set_option(asio::ip::v6_only(true), AError);
    if (!AError)
        acceptor.bind(AEndpoint, AError);
    if (!AError)
        SetListenOptions(acceptor, AError);
    if (!AError)
        acceptor.listen(ListenBacklog(), AError);
}

void TSocksListener::Start()
{
    for (const auto& acceptor : FAcceptors)
        for (int i = 0; i < AcceptsOutstanding(); ++i)
            asio::post(acceptor->Acceptor.get_executor(), [this, &a = *acceptor] { Accept(a); });
}

void TSocksListener::Stop()
{
    for (const auto& acceptor : FAcceptors)
        asio::post(acceptor->Acceptor.get_executor(), [&a = *acceptor] {
            // Closing on the acceptor's executor keeps it from racing its accept handlers;
            // cancelling Pause ends a pending wait, whose handler then finds an error and accepts
            // no more.
            asio::error_code ec;
            a.Acceptor.close(ec);
            a.Pause.cancel();
        });
}

void TSocksListener::PauseAccepting(TAcceptor& AAcceptor)
{
    AAcceptor.Pause.expires_after(AcceptPause);
    AAcceptor.Pause.async_wait([this, &AAcceptor](const asio::error_code& AWaitError) {
        if (!AWaitError && AAcceptor.Acceptor.is_open())
            Accept(AAcceptor);
    });
}

void TSocksListener::Hand(TRelaySocket APeer, const asio::ip::tcp::endpoint& AAddress)
{
    try {
        FOnAccept(std::move(APeer), AAddress);
    } catch (...) {
        // The client is lost (its socket closes with it); the others must still get in.
    }
}
