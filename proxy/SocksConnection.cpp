#include "SocksConnection.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include <asio/post.hpp>
#include <fmt/format.h>

#include "ClientAdmission.h"
#include "SocksNegotiation.h"
#include "Utils.IP.h"
#include "platform/AnsiCodePage.h"
#include "platform/ErrorText.h"
#include "untLogger.h"

namespace {

// Bytes asked of each negotiation read: a greeting or a request whole, and what the client
// sends after it at once.
constexpr std::size_t NegotiationReadSize = 512;
// Keepalive is armed once a relay has lived this long, not as it starts: its first probe is due
// only after its idle time of quiet, which arming later shifts by no more than this (and the
// sweep's interval), while the many relays that end sooner cost no calls for it at all.
constexpr std::uint64_t KeepAliveArmDelayMs = 1000;

} // namespace

TSocksConnectionList::TAddResult TSocksConnectionList::Add(const std::shared_ptr<TSocksConnection>& AConnection,
                                                           std::size_t AMaximum)
{
    std::lock_guard lock(FLock);
    if (FClosed)
        return TAddResult::arClosed;
    if (AMaximum != 0 && FCount >= AMaximum)
        return TAddResult::arFull;
    TSocksConnection& connection = *AConnection;
    connection.FListed = true;
    connection.FListPrev = nullptr;
    connection.FListNext = FFirst;
    if (FFirst)
        FFirst->FListPrev = &connection;
    FFirst = &connection;
    ++FCount;
    return TAddResult::arAdded;
}

void TSocksConnectionList::Remove(TSocksConnection* AConnection)
{
    std::lock_guard lock(FLock);
    if (!AConnection->FListed)
        return;
    if (AConnection->FListPrev)
        AConnection->FListPrev->FListNext = AConnection->FListNext;
    else
        FFirst = AConnection->FListNext;
    if (AConnection->FListNext)
        AConnection->FListNext->FListPrev = AConnection->FListPrev;
    AConnection->FListed = false;
    --FCount;
}

// A connection whose last owner has let go is still listed until its destructor has unlinked it;
// it is left out.
std::vector<std::shared_ptr<TSocksConnection>> TSocksConnectionList::Alive() const
{
    std::vector<std::shared_ptr<TSocksConnection>> alive;
    alive.reserve(FCount);
    for (TSocksConnection* item = FFirst; item; item = item->FListNext)
        if (auto connection = item->weak_from_this().lock())
            alive.push_back(std::move(connection));
    return alive;
}

void TSocksConnectionList::ForEach(const std::function<void(TSocksConnection& AConnection)>& AVisit)
{
    // Visited outside the lock: a connection whose last holder is this list goes when the list
    // lets go of it, and its destructor takes the lock.
    std::vector<std::shared_ptr<TSocksConnection>> alive;
    {
        std::lock_guard lock(FLock);
        alive = Alive();
    }
    for (const auto& connection : alive)
        AVisit(*connection);
}

std::vector<std::shared_ptr<TSocksConnection>> TSocksConnectionList::Close()
{
    std::lock_guard lock(FLock);
    FClosed = true;
    return Alive();
}

TSocksConnection::TSocksConnection(TRelaySocket AClient, const asio::ip::tcp::endpoint& APeer,
                                   TSocksConnectionEnv& AEnv)
    : FEnv(AEnv),
      FClient(std::move(AClient)),
      FRemote(FClient.get_executor()),
      FClientLoopback(TClientAdmission::IsLoopback(APeer.address())),
      FClientAddress(APeer.address().is_v4() ? IPv4ToStr(APeer.address().to_v4().to_bytes())
                                             : APeer.address().to_string()),
      FClientPort(APeer.port())
{
}

TSocksConnection::~TSocksConnection()
{
    FEnv.Connections.Remove(this);
}

void TSocksConnection::Start()
{
    Guarded([&] { DoStart(); });
}

void TSocksConnection::Stop()
{
    asio::post(FClient.get_executor(), [self = Self()] { self->CloseAll(); });
}

bool TSocksConnection::IdleAt(std::uint64_t ANowMs) const
{
    // Bytes that came after the clock was read count as activity, not as a wrap-around.
    const std::uint64_t last = FLastActivityMs.load(std::memory_order_relaxed);
    return last != 0 && ANowMs >= last && ANowMs - last >= FEnv.IdleTimeoutMs;
}

void TSocksConnection::CheckTimes(std::uint64_t ANowMs)
{
    if (PastDeadline(ANowMs))
        asio::post(FClient.get_executor(),
                   [self = Self(), ANowMs] { self->Guarded([&] { self->DeadlinePassed(ANowMs); }); });
    else if (FEnv.IdleTimeoutMs != 0 && IdleAt(ANowMs))
        asio::post(FClient.get_executor(),
                   [self = Self(), ANowMs] { self->Guarded([&] { self->CloseIdle(ANowMs); }); });
}

void TSocksConnection::SetDeadline(std::uint64_t ADurationMs)
{
    FDeadlineMs.store(ADurationMs == 0 ? 0 : FEnv.Clock.NowMs() + ADurationMs, std::memory_order_relaxed);
}

bool TSocksConnection::PastDeadline(std::uint64_t ANowMs) const
{
    const std::uint64_t deadline = FDeadlineMs.load(std::memory_order_relaxed);
    return deadline != 0 && ANowMs >= deadline;
}

// Checked again here: the connection may have moved on since the sweep looked.
void TSocksConnection::DeadlinePassed(std::uint64_t ANowMs)
{
    if (!PastDeadline(ANowMs))
        return;
    FDeadlineMs.store(0, std::memory_order_relaxed);
    if (Negotiating()) {
        PostLog(fmt::format("Negotiation timed out, client closed: {}:{}", FClientAddress, FClientPort));
        CloseAll();
        return;
    }
    // Refused before relaying, and still there: its time is up as well.
    if (FPhase == TPhase::phLingerClient) {
        CloseAll();
        return;
    }
    // A relay's only deadline: the time to arm its keepalive.
    if (Relaying()) {
        ArmKeepAlive();
        return;
    }
    if (FPhase != TPhase::phConnecting)
        return;
    // Waiting for the name: the lookup goes on in its pool, and its answer finds the connection
    // past connecting.
    if (FNegotiation->Endpoints.empty()) {
        ConnectFailed("Name lookup timed out");
        return;
    }
    ConnectNext(asio::error::timed_out);
}

void TSocksConnection::Touch()
{
    if (FEnv.IdleTimeoutMs != 0)
        FLastActivityMs.store(FEnv.Clock.NowMs(), std::memory_order_relaxed);
}

// Checked again here: bytes may have come since the sweep looked.
void TSocksConnection::CloseIdle(std::uint64_t ANowMs)
{
    if (FPhase < TPhase::phRelaying || FPhase == TPhase::phClosed || !IdleAt(ANowMs))
        return;
    PostLog(
        fmt::format("Idle connection closed: {}:{} -> {}: {}", FClientAddress, FClientPort, FTargetHost, FTargetPort));
    CloseAll();
}

// A failure inside a step, a hook's included, ends the connection.
template <class F>
void TSocksConnection::Guarded(F&& AWork) noexcept
{
    try {
        AWork();
    } catch (...) {
        CloseAll();
    }
}

void TSocksConnection::MoveTo(TPhase APhase)
{
    FPhase = APhase;
    switch (APhase) {
    case TPhase::phGreeting:
        FContextState = TContextState::csNone;
        break;
    case TPhase::phRequest:
    case TPhase::phConnecting:
        FContextState = TContextState::csAuthenticated;
        break;
    case TPhase::phRelaying:
        FContextState = TContextState::csConnected;
        break;
    case TPhase::phClientEnded:
    case TPhase::phRemoteEnded:
    case TPhase::phLingerClient:
    case TPhase::phLingerRemote:
    case TPhase::phClosed:
        break;
    }
}

void TSocksConnection::Fire(const TServerThreadEvent& AEvent)
{
    if (AEvent)
        AEvent(*this);
}

// ---------------------------------------------------------------------------------------------
// Negotiation and the outgoing connection

void TSocksConnection::DoStart()
{
    SetDeadline(FEnv.NegotiationTimeoutMs);
    asio::error_code ec;
    if (LogWanted()) {
        const auto local = FClient.local_endpoint(ec);
        PostLog(fmt::format("KKT connected: {}:{} -> {}:{}", FClientAddress, FClientPort, local.address().to_string(),
                            local.port()));
    }
    Fire(FEnv.Server.OnBeforeConnect);
    ReadGreeting();
}

// A client sends its greeting as soon as it has connected, so by the time it is accepted the
// greeting is mostly there: read at once, it is answered in the same turn.
void TSocksConnection::ReadGreeting()
{
    TBytes& bytes = FNegotiation->Received;
    bytes.resize(NegotiationReadSize);
    asio::error_code ec;
    const std::size_t count = FClient.read_some(asio::buffer(bytes), ec);
    if (WouldBlock(ec)) {
        bytes.clear();
        ReadNegotiation();
        return;
    }
    if (ec) { // the client left before relaying started (end of stream included)
        CloseAll();
        return;
    }
    bytes.resize(count);
    ProcessNegotiation();
}

// Negotiation reads go straight to the end of the bytes received so far, which are given back
// once relaying starts.
void TSocksConnection::ReadNegotiation()
{
    TBytes& bytes = FNegotiation->Received;
    const std::size_t received = bytes.size();
    bytes.resize(received + NegotiationReadSize);
    FClient.async_read_some(asio::buffer(bytes.data() + received, NegotiationReadSize),
                            [self = Self(), received](const asio::error_code& AError, std::size_t ASize) {
                                self->Guarded([&] {
                                    if (!self->Negotiating())
                                        return;
                                    if (AError) { // the client left before relaying started (end of stream included)
                                        self->CloseAll();
                                        return;
                                    }
                                    self->FNegotiation->Received.resize(received + ASize);
                                    self->ProcessNegotiation();
                                });
                            });
}

void TSocksConnection::ProcessNegotiation()
{
    if (FPhase == TPhase::phGreeting)
        ProcessGreeting();
    else
        ProcessRequest();
}

void TSocksConnection::ProcessGreeting()
{
    const auto greeting = ParseSocksGreeting(Unparsed());
    if (!greeting) {
        ReadNegotiation();
        return;
    }
    TakeMessage(greeting->Length);
    const std::uint8_t method = greeting->Method;
    SendReply(SocksMethodReply(method), [method](TSocksConnection& AConnection) {
        if (method != SocksMethodNoAuth) {
            PostLog("Error: Method not supported: " + BytesToHex(AConnection.FNetData));
            AConnection.LingerClient();
            return;
        }
        AConnection.MoveTo(TPhase::phRequest);
        AConnection.ProcessNegotiation();
    });
}

void TSocksConnection::ProcessRequest()
{
    auto request = ParseSocksRequest(Unparsed());
    if (!request) {
        ReadNegotiation();
        return;
    }
    TakeMessage(request->Length);
    if (request->Code != SocksReplySucceeded) {
        Refuse(request->Code);
        return;
    }
    const bool sentAsAddress = request->AddressType == SocksAtypIPv4;
    std::string host = sentAsAddress ? std::move(request->Host) : platform::AnsiToUtf8(request->Host);
    // Decoding may lengthen a name past what a lookup takes.
    if (!sentAsAddress && !IsSocksHostName(host)) {
        Refuse(SocksReplyHostUnreachable);
        return;
    }
    FTargetPort = request->Port;
    // A name written as an IPv4 address (clients that leave every lookup to the relay send
    // those) is that address: it needs no lookup, so it neither waits for nor takes a place in
    // the lookup pool.
    asio::error_code notAnAddress;
    const asio::ip::address_v4 address =
        sentAsAddress ? asio::ip::address_v4(request->Address) : asio::ip::make_address_v4(request->Host, notAnAddress);
    const bool byAddress = sentAsAddress || !notAnAddress;
    FTargetHost = std::move(host);
    if (byAddress) {
        if (!FClientLoopback && TClientAdmission::IsLoopback(address)) {
            Refuse(SocksReplyNotAllowed);
            return;
        }
    }

    MoveTo(TPhase::phConnecting);
    SetDeadline(FEnv.ConnectTimeoutMs);
    if (LogWanted())
        PostLog(fmt::format("Remote connect: {}: {}", FTargetHost, FTargetPort));
    try {
        Fire(FEnv.Server.OnConnect);
        if (byAddress) {
            ConnectRemote({address});
            return;
        }
        FEnv.Resolver.Resolve(FTargetHost, FClient.get_executor(), [self = Self()](TResolveResult AResult) {
            self->Guarded([&] { self->OnResolved(std::move(AResult)); });
        });
    } catch (const std::exception& e) {
        ConnectFailed(platform::ExceptionText(e));
    }
}

std::span<const std::uint8_t> TSocksConnection::Unparsed() const
{
    return std::span<const std::uint8_t>(FNegotiation->Received).subspan(FNegotiation->Taken);
}

void TSocksConnection::TakeMessage(std::size_t ALength)
{
    const auto begin = FNegotiation->Received.begin() + static_cast<std::ptrdiff_t>(FNegotiation->Taken);
    FNetData.assign(begin, begin + static_cast<std::ptrdiff_t>(ALength));
    FNegotiation->Taken += ALength;
    Fire(FEnv.Server.OnExecute);
    if (LogExWanted())
        PostLogEx(fmt::format("KKT -> Proxy: {}b", ALength));
}

template <class F>
void TSocksConnection::SendReply(TBytes AReply, F AThen)
{
    WriteAll(
        *this, FClient, AReply.data(), AReply.size(),
        [then = std::move(AThen)](TSocksConnection& AConnection, const asio::error_code& AError,
                                  std::size_t ASize) mutable {
            if (AConnection.FPhase == TPhase::phClosed)
                return;
            if (AError) {
                AConnection.CloseAll();
                return;
            }
            if (LogExWanted())
                PostLogEx(fmt::format("KKT <- Proxy: {}b", ASize));
            then(AConnection);
        },
        &FNegotiation->Reply);
}

void TSocksConnection::Refuse(std::uint8_t ACode)
{
    PostLog(fmt::format("SocksError: ({}) {}", ACode, BytesToHex(FNetData)));
    SendReply(SocksShortReply(ACode), [](TSocksConnection& AConnection) { AConnection.LingerClient(); });
}

void TSocksConnection::OnResolved(TResolveResult AResult)
{
    if (FPhase != TPhase::phConnecting)
        return;
    if (!AResult.Error.empty()) {
        ConnectFailed(AResult.Error);
        return;
    }
    if (!FClientLoopback && std::any_of(AResult.Addresses.begin(), AResult.Addresses.end(),
                                        [](const auto& AAddress) { return TClientAdmission::IsLoopback(AAddress); })) {
        Refuse(SocksReplyNotAllowed);
        return;
    }
    ConnectRemote(std::move(AResult.Addresses));
}

void TSocksConnection::ConnectRemote(const std::vector<asio::ip::address_v4>& AAddresses)
{
    auto& endpoints = FNegotiation->Endpoints;
    endpoints.clear();
    for (const auto& address : AAddresses)
        endpoints.emplace_back(address, FTargetPort);
    FNegotiation->NextEndpoint = 0;
    ConnectNext(asio::error::host_not_found);
}

// Tries the addresses in turn; the error of the last one is the one reported.
void TSocksConnection::ConnectNext(const asio::error_code& ALastError)
{
    auto& endpoints = FNegotiation->Endpoints;
    if (FNegotiation->NextEndpoint == endpoints.size()) {
        ConnectFailed(platform::ErrorText(ALastError));
        return;
    }
    // The first attempt shares its limit with the name lookup; each later one has its own.
    if (FNegotiation->NextEndpoint != 0)
        SetDeadline(FEnv.ConnectTimeoutMs);
    const auto endpoint = endpoints[FNegotiation->NextEndpoint++];
    asio::error_code ec;
    FRemote.close(ec);
    ConnectRelaySocket(FRemote, endpoint, ++FNegotiation->Attempt, *this, ec);
    if (ec)
        ConnectNext(ec);
}

void TSocksConnection::RemoteConnectDone(std::uint32_t AAttempt, const asio::error_code& AError)
{
    Guarded([&] {
        if (FPhase != TPhase::phConnecting || AAttempt != FNegotiation->Attempt)
            return;
        if (AError)
            ConnectNext(AError);
        else
            OnRemoteConnected();
    });
}

void TSocksConnection::ConnectFailed(const std::string& AMessage)
{
    PostLog("Error remote connect: " + AMessage);
    asio::error_code ec;
    FRemote.close(ec);
    SendReply(SocksShortReply(SocksReplyHostUnreachable),
              [](TSocksConnection& AConnection) { AConnection.LingerClient(); });
}

void TSocksConnection::OnRemoteConnected()
{
    FDeadlineMs.store(0, std::memory_order_relaxed);
    try {
        Fire(FEnv.Server.OnRemoteConnect);
    } catch (const std::exception& e) {
        ConnectFailed(platform::ExceptionText(e));
        return;
    }
    std::array<std::uint8_t, 4> address{};
    std::uint16_t port = 0;
    asio::error_code ec;
    const auto local = FRemote.local_endpoint(ec);
    if (!ec && local.address().is_v4()) {
        address = local.address().to_v4().to_bytes();
        port = local.port();
    }
    SendReply(SocksSuccessReply(address, port), [](TSocksConnection& AConnection) { AConnection.StartRelay(); });
}

void TSocksConnection::StartRelay()
{
    MoveTo(TPhase::phRelaying);
    Touch();
    if (FEnv.KeepAlive.IdleSeconds != 0)
        SetDeadline(KeepAliveArmDelayMs);
    const std::unique_ptr<TNegotiationState> negotiation = std::move(FNegotiation);
    TBytes().swap(FNetData);
    // What the client sent after its request goes to the target first.
    FRelay.Start(std::span<const std::uint8_t>(negotiation->Received).subspan(negotiation->Taken));
}

// Both sides are open while relaying; a side that has ended its stream may still be the one
// that dies.
void TSocksConnection::ArmKeepAlive()
{
    for (TRelaySocket* socket : {&FClient, &FRemote}) {
        if (socket == &FClient && FEnv.KeepAliveInherited)
            continue;
        asio::error_code ec;
        SetRelayKeepAlive(*socket, FEnv.KeepAlive, ec);
        if (ec)
            PostLog(fmt::format("Keepalive not set on the {} side: {}", socket == &FClient ? "KKT" : "remote",
                                ec.message()));
    }
}

// ---------------------------------------------------------------------------------------------
// Relaying: what the relay reports

bool TSocksConnection::RelayNeedsBytes(TRelayDirection ADirection) const
{
    return static_cast<bool>(ADirection == TRelayDirection::rdUpstream ? FEnv.Server.OnExecute
                                                                       : FEnv.Server.OnRemoteData);
}

void TSocksConnection::RelayChunk(TRelayDirection ADirection, const std::uint8_t* AData, std::size_t ASize)
{
    const TServerThreadEvent& hook =
        ADirection == TRelayDirection::rdUpstream ? FEnv.Server.OnExecute : FEnv.Server.OnRemoteData;
    if (hook) {
        FNetData.assign(AData, AData + ASize);
        hook(*this);
    }
}

void TSocksConnection::RelayWritten(TRelayDirection ADirection, std::size_t ASize)
{
    if (!LogExWanted())
        return;
    if (ADirection == TRelayDirection::rdUpstream)
        PostLogEx(fmt::format("KKT -> ({}:{}): {}b", FTargetHost, FTargetPort, ASize));
    else
        PostLogEx(fmt::format("KKT <- ({}:{}): {}b ", FTargetHost, FTargetPort, ASize));
}

// A side that ends its stream is done sending, not receiving: its end is passed on and the
// other direction runs until that side ends too.
void TSocksConnection::RelaySourceEnded(TRelayDirection ADirection)
{
    asio::error_code ec;
    if (ADirection == TRelayDirection::rdUpstream) {
        if (FPhase != TPhase::phRelaying) {
            CloseAll();
            return;
        }
        if (LogWanted())
            PostLog("KKT disconnected");
        MoveTo(TPhase::phClientEnded);
        FRemote.shutdown(asio::socket_base::shutdown_send, ec);
        return;
    }
    if (FPhase != TPhase::phRelaying) {
        CloseAll();
        return;
    }
    RemoteDisconnected();
    MoveTo(TPhase::phRemoteEnded);
    FClient.shutdown(asio::socket_base::shutdown_send, ec);
}

void TSocksConnection::RelaySourceFailed(TRelayDirection ADirection)
{
    if (ADirection == TRelayDirection::rdUpstream) {
        if (FPhase == TPhase::phRelaying)
            LingerRemote();
        else
            CloseAll();
        return;
    }
    switch (FPhase) {
    case TPhase::phRelaying:
        RemoteDisconnected();
        LingerClient();
        break;
    case TPhase::phRemoteEnded: // what the client still sends has nowhere to go
        LingerClient();
        break;
    default:
        CloseAll();
        break;
    }
}

// A dead peer takes no end of stream and sends none: both sides are closed at once.
void TSocksConnection::RelayPeerDead(bool AClient, const asio::error_code& AError)
{
    PostLog(fmt::format("{} not answering, connection closed: {}:{} -> {}: {} ({})", AClient ? "KKT" : "Remote",
                        FClientAddress, FClientPort, FTargetHost, FTargetPort, AError.message()));
    CloseAll();
}

void TSocksConnection::RemoteDisconnected()
{
    if (LogWanted())
        PostLog(fmt::format("Remote disconnected: {}: {}", FTargetHost, FTargetPort));
    Fire(FEnv.Server.OnRemoteDisconnect);
}

// ---------------------------------------------------------------------------------------------
// Closing

// The client gets an end of stream after everything sent to it. Closing at once could answer
// bytes still arriving from it with a reset, and a reset may destroy what it has not read yet,
// so its input is read and dropped until it closes too.
void TSocksConnection::LingerClient()
{
    // After relaying, the deadline was the keepalive's, and the lingering client waits for no
    // time limit of the negotiation's or the connect's.
    if (Relaying())
        FDeadlineMs.store(0, std::memory_order_relaxed);
    MoveTo(TPhase::phLingerClient);
    asio::error_code ec;
    FRemote.close(ec);
    FClient.cancel(ec);
    FRelay.ReleaseBuffers();
    FClient.shutdown(asio::socket_base::shutdown_send, ec);
    Drain();
}

// The same for the target once the client has gone.
void TSocksConnection::LingerRemote()
{
    MoveTo(TPhase::phLingerRemote);
    asio::error_code ec;
    FRemote.cancel(ec);
    FRemote.shutdown(asio::socket_base::shutdown_send, ec);
    CloseClient(false);
    FRelay.ReleaseBuffers();
    Drain();
}

// Reads and drops what the lingering side still sends, into the thread's buffer: one read per
// turn, and a wait for readiness only after a read that found nothing.
void TSocksConnection::Drain()
{
    auto& socket = FPhase == TPhase::phLingerClient ? FClient : FRemote;
    asio::error_code ec;
    socket.read_some(TSocksRelay::ThreadBuffer(), ec);
    if (ec && !WouldBlock(ec)) {
        CloseAll();
        return;
    }
    const auto next = [self = Self(), phase = FPhase](const asio::error_code& AError = {}) {
        self->Guarded([&] {
            if (self->FPhase != phase)
                return;
            if (AError)
                self->CloseAll();
            else
                self->Drain();
        });
    };
    if (ec) {
        socket.async_wait(asio::socket_base::wait_read, next);
        return;
    }
    Touch();
    asio::post(socket.get_executor(), next);
}

void TSocksConnection::CloseClient(bool AClientEnded)
{
    asio::error_code ec;
    FClient.close(ec);
    if (!AClientEnded && LogWanted())
        PostLog("KKT disconnected");
    Fire(FEnv.Server.OnDisconnect);
}

void TSocksConnection::CloseAll() noexcept
{
    const bool clientOpen = FPhase != TPhase::phLingerRemote && FPhase != TPhase::phClosed;
    const bool clientEnded = FPhase == TPhase::phClientEnded;
    MoveTo(TPhase::phClosed);
    if (clientOpen) {
        try {
            CloseClient(clientEnded);
        } catch (...) {
            // A failing hook or log cannot keep the connection open.
        }
    }
    asio::error_code ec;
    FRemote.close(ec);
    FRelay.ReleaseBuffers();
}
