#include "SocksListener.h"

#include <chrono>

#include <asio/ip/v6_only.hpp>
#include <asio/post.hpp>

#include "FerrolinkError.h"

namespace {

constexpr int ListenBacklog = 15;
constexpr auto AcceptPause = std::chrono::milliseconds(100);
// With port 0 the IPv6 acceptor takes the port the IPv4 one got; another program may hold it.
constexpr int FreePortAttempts = 8;

bool OutOfResources(const asio::error_code& AError)
{
    return AError == std::errc::too_many_files_open
        || AError == std::errc::too_many_files_open_in_system
        || AError == std::errc::no_buffer_space || AError == std::errc::not_enough_memory;
}

bool NoIPv6(const asio::error_code& AError)
{
    return AError == std::errc::address_family_not_supported
        || AError == std::errc::address_not_available
        || AError == std::errc::protocol_not_supported;
}

} // namespace

TSocksListener::TSocksListener(std::vector<asio::io_context*> AContexts, TAcceptHandler AOnAccept)
    : FContexts(std::move(AContexts)),
      FStrand(asio::make_strand(*FContexts.front())),
      FOnAccept(std::move(AOnAccept))
{
}

void TSocksListener::Open(std::uint16_t APort)
{
    asio::error_code ec;
    for (int attempt = 0; attempt < FreePortAttempts; ++attempt) {
        if (TryOpen(APort, ec))
            return;
        if (APort != 0 || ec != std::errc::address_in_use)
            break;
    }
    FAcceptors.clear();
    throw EFerrolinkError(ec.message());
}

bool TSocksListener::TryOpen(std::uint16_t APort, asio::error_code& AError)
{
    FAcceptors.clear();
    auto v4 = std::make_unique<TAcceptor>(FStrand);
    OpenOne(*v4, {asio::ip::address_v4::any(), APort}, AError);
    if (AError)
        return false;
    FPort = v4->Acceptor.local_endpoint(AError).port();
    if (AError)
        return false;
    FAcceptors.push_back(std::move(v4));

    auto v6 = std::make_unique<TAcceptor>(FStrand);
    OpenOne(*v6, {asio::ip::address_v6::any(), FPort}, AError);
    if (AError && NoIPv6(AError))
        AError.clear();
    else if (AError)
        return false;
    else
        FAcceptors.push_back(std::move(v6));
    return true;
}

void TSocksListener::OpenOne(TAcceptor& AAcceptor, const asio::ip::tcp::endpoint& AEndpoint,
                             asio::error_code& AError)
{
    auto& acceptor = AAcceptor.Acceptor;
    acceptor.open(AEndpoint.protocol(), AError);
    if (!AError)
        acceptor.set_option(asio::socket_base::reuse_address(true), AError);
    if (!AError && AEndpoint.address().is_v6())
        acceptor.set_option(asio::ip::v6_only(true), AError);
    if (!AError)
        acceptor.bind(AEndpoint, AError);
    if (AError)
        return;
    acceptor.listen(ListenBacklog, AError);
}

void TSocksListener::Start()
{
    asio::post(FStrand, [this] {
        for (const auto& acceptor : FAcceptors)
            Accept(*acceptor);
    });
}

void TSocksListener::Stop()
{
    asio::post(FStrand, [this] {
        for (const auto& acceptor : FAcceptors) {
            asio::error_code ec;
            acceptor->Acceptor.close(ec);
            acceptor->Pause.cancel();
        }
    });
}

void TSocksListener::Accept(TAcceptor& AAcceptor)
{
    asio::io_context& peerContext = *FContexts[FNextContext];
    FNextContext = (FNextContext + 1) % FContexts.size();
    AAcceptor.Acceptor.async_accept(
        peerContext, AAcceptor.Peer,
        [this, &AAcceptor](const asio::error_code& AError, asio::ip::tcp::socket APeer) {
            OnAccepted(AAcceptor, AError, std::move(APeer));
        });
}

void TSocksListener::OnAccepted(TAcceptor& AAcceptor, const asio::error_code& AError,
                                asio::ip::tcp::socket APeer)
{
    if (!AAcceptor.Acceptor.is_open() || AError == asio::error::operation_aborted)
        return;
    if (OutOfResources(AError)) {
        // The pending client stays in the backlog until descriptors are free again.
        AAcceptor.Pause.expires_after(AcceptPause);
        AAcceptor.Pause.async_wait([this, &AAcceptor](const asio::error_code& AWaitError) {
            if (!AWaitError && AAcceptor.Acceptor.is_open())
                Accept(AAcceptor);
        });
        return;
    }
    if (!AError) {
        try {
            FOnAccept(std::move(APeer), AAcceptor.Peer);
        } catch (...) {
            // The client is lost (its socket closes with it); the others must still get in.
        }
    }
    Accept(AAcceptor);
}
