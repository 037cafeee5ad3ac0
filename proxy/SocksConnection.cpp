#include "SocksConnection.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include <asio/post.hpp>
#include <asio/write.hpp>
#include <fmt/format.h>

#include "ClientAdmission.h"
#include "SocksNegotiation.h"
#include "platform/AnsiCodePage.h"
#include "untLogger.h"

namespace {

// Allocated only while data flows in a direction; an idle direction holds no large buffer.
constexpr std::size_t RelayBufferSize = 64 * 1024;
// Chunks relayed in place, one after the other, before other connections get their turn.
constexpr int MaxForwardDepth = 8;

bool WouldBlock(const asio::error_code& AError)
{
    return AError == asio::error::would_block || AError == asio::error::try_again;
}

// A name comes from the client: control characters in it must not start lines of their own
// in the log.
std::string LogSafe(std::string_view AText)
{
    std::string text;
    for (const char c : AText) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            text += fmt::format("\\x{:02X}", byte);
        else
            text += c;
    }
    return text;
}

} // namespace

bool TSocksConnectionList::Add(const std::shared_ptr<TSocksConnection>& AConnection)
{
    std::lock_guard lock(FLock);
    if (FClosed)
        return false;
    FItems.emplace(AConnection.get(), AConnection);
    return true;
}

void TSocksConnectionList::Remove(const TSocksConnection* AConnection)
{
    std::lock_guard lock(FLock);
    FItems.erase(AConnection);
}

std::vector<std::shared_ptr<TSocksConnection>> TSocksConnectionList::Close()
{
    std::lock_guard lock(FLock);
    FClosed = true;
    std::vector<std::shared_ptr<TSocksConnection>> alive;
    for (const auto& [key, item] : FItems)
        if (auto connection = item.lock())
            alive.push_back(std::move(connection));
    return alive;
}

TSocksConnection::TSocksConnection(asio::ip::tcp::socket AClient,
                                   const asio::ip::tcp::endpoint& APeer, TSocksConnectionEnv& AEnv)
    : FEnv(AEnv),
      FClient(std::move(AClient)),
      FRemote(FClient.get_executor()),
      FClientLoopback(TClientAdmission::IsLoopback(APeer.address())),
      FClientAddress(APeer.address().to_string()),
      FClientPort(APeer.port())
{
}

TSocksConnection::~TSocksConnection()
{
    FEnv.Connections.Remove(this);
}

void TSocksConnection::Start()
{
    asio::post(FClient.get_executor(), [self = shared_from_this()] {
        self->Guarded([&] { self->DoStart(); });
    });
}

void TSocksConnection::Stop()
{
    asio::post(FClient.get_executor(), [self = shared_from_this()] { self->CloseAll(); });
}

// A failure inside a step, a hook's included, ends the connection.
template <class F> void TSocksConnection::Guarded(F&& AWork) noexcept
{
    try {
        AWork();
    } catch (...) {
        CloseAll();
    }
}

void TSocksConnection::Fire(const TServerThreadEvent& AEvent)
{
    if (AEvent)
        AEvent(*this);
}

void TSocksConnection::DoStart()
{
    asio::error_code ec;
    const auto local = FClient.local_endpoint(ec);
    PostLog(fmt::format("KKT connected: {}:{} -> {}:{}", FClientAddress, FClientPort,
                        local.address().to_string(), local.port()));
    Fire(FEnv.Server.OnBeforeConnect);
    // Set before the first asynchronous operation, so that asio need not set it once more.
    FClient.non_blocking(true, ec);
    if (!ec)
        FClient.set_option(asio::ip::tcp::no_delay(true), ec);
    if (ec) {
        CloseAll();
        return;
    }
    ReadNegotiation();
}

void TSocksConnection::ReadNegotiation()
{
    FClient.async_read_some(
        asio::buffer(FUp.Small),
        [self = shared_from_this()](const asio::error_code& AError, std::size_t ASize) {
            self->Guarded([&] {
                if (self->FPhase != TPhase::Negotiating)
                    return;
                if (AError) { // the client left before relaying started (end of stream included)
                    self->CloseAll();
                    return;
                }
                const auto* data = self->FUp.Small.data();
                self->FNegotiation.insert(self->FNegotiation.end(), data, data + ASize);
                self->ProcessNegotiation();
            });
        });
}

void TSocksConnection::ProcessNegotiation()
{
    const auto rest = std::span<const std::uint8_t>(FNegotiation).subspan(FTaken);
    if (FState == TContextState::csNone) {
        const auto greeting = ParseSocksGreeting(rest);
        if (!greeting) {
            ReadNegotiation();
            return;
        }
        TakeMessage(greeting->Length);
        const std::uint8_t method = greeting->Method;
        SendReply(SocksMethodReply(method), [this, method] {
            if (method != SocksMethodNoAuth) {
                PostLog("Error: Method not supported: " + BytesToHex(FNetData));
                LingerClient();
                return;
            }
            FState = TContextState::csAuthenticated;
            ProcessNegotiation();
        });
        return;
    }

    auto request = ParseSocksRequest(rest);
    if (!request) {
        ReadNegotiation();
        return;
    }
    TakeMessage(request->Length);
    if (request->Code != SocksReplySucceeded) {
        Refuse(request->Code);
        return;
    }
    FTargetPort = request->Port;
    const bool byAddress = request->AddressType == SocksAtypIPv4;
    FTargetHost = byAddress ? request->Host : platform::AnsiToUtf8(request->Host);
    FTargetHostLog = LogSafe(FTargetHost);
    asio::ip::address_v4 address;
    if (byAddress) {
        address = asio::ip::make_address_v4(request->Host);
        if (!FClientLoopback && TClientAdmission::IsLoopback(address)) {
            Refuse(SocksReplyNotAllowed);
            return;
        }
    }

    FPhase = TPhase::Connecting;
    PostLog(fmt::format("Remote connect: {}: {}", FTargetHostLog, FTargetPort));
    try {
        Fire(FEnv.Server.OnConnect);
        if (byAddress) {
            ConnectRemote({address});
            return;
        }
        FEnv.Resolver.Resolve(FTargetHost, FClient.get_executor(),
                              [self = shared_from_this()](TResolveResult AResult) {
                                  self->Guarded([&] { self->OnResolved(std::move(AResult)); });
                              });
    } catch (const std::exception& e) {
        ConnectFailed(e.what());
    }
}

void TSocksConnection::TakeMessage(std::size_t ALength)
{
    const auto begin = FNegotiation.begin() + static_cast<std::ptrdiff_t>(FTaken);
    FNetData.assign(begin, begin + static_cast<std::ptrdiff_t>(ALength));
    FTaken += ALength;
    Fire(FEnv.Server.OnExecute);
    PostLogEx(fmt::format("KKT -> Proxy: {}b", ALength));
}

// Writes everything, at once when the socket takes it all (AThen then runs in place), otherwise
// the rest asynchronously. AThen gets the error and the number of bytes written.
template <class F>
void TSocksConnection::WriteAll(asio::ip::tcp::socket& ASocket, const std::uint8_t* AData,
                                std::size_t ASize, F AThen)
{
    asio::error_code ec;
    const std::size_t written = ASocket.write_some(asio::buffer(AData, ASize), ec);
    if (ec && !WouldBlock(ec)) {
        AThen(ec, std::size_t{0});
        return;
    }
    if (!ec && written == ASize) {
        AThen(ec, ASize);
        return;
    }
    const std::size_t done = ec ? 0 : written;
    asio::async_write(ASocket, asio::buffer(AData + done, ASize - done),
                      [self = shared_from_this(), done, then = std::move(AThen)](
                          const asio::error_code& AError, std::size_t AWritten) mutable {
                          self->Guarded([&] { then(AError, done + AWritten); });
                      });
}

template <class F> void TSocksConnection::SendReply(TBytes AReply, F AThen)
{
    FReply = std::move(AReply);
    WriteAll(FClient, FReply.data(), FReply.size(),
             [this, then = std::move(AThen)](const asio::error_code& AError, std::size_t ASize) mutable {
                 if (FPhase == TPhase::Closed)
                     return;
                 if (AError) {
                     CloseAll();
                     return;
                 }
                 PostLogEx(fmt::format("KKT <- Proxy: {}b", ASize));
                 then();
             });
}

void TSocksConnection::Refuse(std::uint8_t ACode)
{
    PostLog(fmt::format("SocksError: ({}) {}", ACode, BytesToHex(FNetData)));
    SendReply(SocksShortReply(ACode), [this] { LingerClient(); });
}

void TSocksConnection::OnResolved(TResolveResult AResult)
{
    if (FPhase != TPhase::Connecting)
        return;
    if (!AResult.Error.empty()) {
        ConnectFailed(AResult.Error);
        return;
    }
    if (!FClientLoopback
        && std::any_of(AResult.Addresses.begin(), AResult.Addresses.end(),
                       [](const auto& a) { return TClientAdmission::IsLoopback(a); })) {
        Refuse(SocksReplyNotAllowed);
        return;
    }
    ConnectRemote(std::move(AResult.Addresses));
}

void TSocksConnection::ConnectRemote(const std::vector<asio::ip::address_v4>& AAddresses)
{
    FEndpoints.clear();
    for (const auto& address : AAddresses)
        FEndpoints.emplace_back(address, FTargetPort);
    FNextEndpoint = 0;
    ConnectNext(asio::error::host_not_found);
}

// Tries the addresses in turn; the error of the last one is the one reported.
void TSocksConnection::ConnectNext(const asio::error_code& ALastError)
{
    if (FNextEndpoint == FEndpoints.size()) {
        ConnectFailed(ALastError.message());
        return;
    }
    const auto endpoint = FEndpoints[FNextEndpoint++];
    asio::error_code ec;
    FRemote.close(ec);
    FRemote.open(asio::ip::tcp::v4(), ec);
    if (!ec)
        FRemote.non_blocking(true, ec);
    if (ec) {
        ConnectFailed(ec.message());
        return;
    }
    FRemote.async_connect(endpoint, [self = shared_from_this()](const asio::error_code& AError) {
        self->Guarded([&] {
            if (self->FPhase != TPhase::Connecting)
                return;
            if (AError)
                self->ConnectNext(AError);
            else
                self->OnRemoteConnected();
        });
    });
}

void TSocksConnection::ConnectFailed(const std::string& AMessage)
{
    PostLog("Error remote connect: " + AMessage);
    asio::error_code ec;
    FRemote.close(ec);
    SendReply(SocksShortReply(SocksReplyHostUnreachable), [this] { LingerClient(); });
}

void TSocksConnection::OnRemoteConnected()
{
    std::vector<asio::ip::tcp::endpoint>().swap(FEndpoints);
    asio::error_code ec;
    FRemote.set_option(asio::ip::tcp::no_delay(true), ec);
    if (ec) {
        ConnectFailed(ec.message());
        return;
    }
    try {
        Fire(FEnv.Server.OnRemoteConnect);
    } catch (const std::exception& e) {
        ConnectFailed(e.what());
        return;
    }
    std::array<std::uint8_t, 4> address{};
    std::uint16_t port = 0;
    const auto local = FRemote.local_endpoint(ec);
    if (!ec && local.address().is_v4()) {
        address = local.address().to_v4().to_bytes();
        port = local.port();
    }
    SendReply(SocksSuccessReply(address, port), [this] { StartRelay(); });
}

void TSocksConnection::StartRelay()
{
    FState = TContextState::csConnected;
    FPhase = TPhase::Relaying;
    // What the client sent after its request goes to the target first. It came with the last
    // negotiation read, so it fits the small buffer.
    const std::size_t pending = FNegotiation.size() - FTaken;
    if (pending > FUp.Small.size())
        throw std::logic_error("negotiation read past its buffer");
    std::memcpy(FUp.Small.data(), FNegotiation.data() + FTaken, pending);
    TBytes().swap(FNegotiation);
    TBytes().swap(FReply);
    TBytes().swap(FNetData);
    FTaken = 0;

    WaitData(FDown);
    if (pending > 0)
        Forward(FUp, FUp.Small.data(), pending, false);
    else
        WaitData(FUp);
}

void TSocksConnection::WaitData(TPipe& APipe)
{
    APipe.Buffer.reset();
    APipe.From.async_read_some(
        asio::buffer(APipe.Small),
        [self = shared_from_this(), &APipe](const asio::error_code& AError, std::size_t ASize) {
            self->Guarded([&] {
                if (self->FPhase != TPhase::Relaying)
                    return;
                if (AError) // end of stream or a reset: that side has nothing more to send
                    self->SourceClosed(APipe);
                else
                    self->OnWaitRead(APipe, ASize);
            });
        });
}

void TSocksConnection::OnWaitRead(TPipe& APipe, std::size_t ASize)
{
    if (ASize < APipe.Small.size()) {
        Forward(APipe, APipe.Small.data(), ASize, false);
        return;
    }
    // A burst: take what else is there in the same write.
    APipe.Buffer = std::make_unique_for_overwrite<std::uint8_t[]>(RelayBufferSize);
    std::memcpy(APipe.Buffer.get(), APipe.Small.data(), ASize);
    asio::error_code ec;
    const std::size_t more =
        APipe.From.read_some(asio::buffer(APipe.Buffer.get() + ASize, RelayBufferSize - ASize), ec);
    // An end of stream is seen again by the next read, after these bytes have gone out.
    const bool full = !ec && ASize + more == RelayBufferSize;
    Forward(APipe, APipe.Buffer.get(), ASize + more, full || (ec && !WouldBlock(ec)));
}

void TSocksConnection::ReadBulk(TPipe& APipe)
{
    asio::error_code ec;
    const std::size_t count =
        APipe.From.read_some(asio::buffer(APipe.Buffer.get(), RelayBufferSize), ec);
    if (WouldBlock(ec))
        WaitData(APipe);
    else if (ec)
        SourceClosed(APipe);
    else
        Forward(APipe, APipe.Buffer.get(), count, count == RelayBufferSize);
}

// AMore: more is probably waiting, so the next read goes straight into the large buffer.
void TSocksConnection::Forward(TPipe& APipe, const std::uint8_t* AData, std::size_t ASize,
                               bool AMore)
{
    const TServerThreadEvent& hook = APipe.Upstream ? FEnv.Server.OnExecute : FEnv.Server.OnRemoteData;
    if (hook) {
        FNetData.assign(AData, AData + ASize);
        hook(*this);
    }
    struct TDepth {
        int& Value;
        explicit TDepth(int& AValue) : Value(++AValue) {}
        ~TDepth() { --Value; }
    } depth(FForwardDepth);
    WriteAll(APipe.To, AData, ASize,
             [this, &APipe, AMore](const asio::error_code& AError, std::size_t AWritten) {
                 if (FPhase != TPhase::Relaying)
                     return;
                 if (!AError)
                     Forwarded(APipe, AWritten, AMore);
                 else if (APipe.Upstream)
                     SourceClosed(FDown);
                 else
                     CloseAll();
             });
}

void TSocksConnection::Forwarded(TPipe& APipe, std::size_t ASize, bool AMore)
{
    if (APipe.Upstream)
        PostLogEx(fmt::format("KKT -> ({}:{}): {}b", FTargetHostLog, FTargetPort, ASize));
    else
        PostLogEx(fmt::format("KKT <- ({}:{}): {}b ", FTargetHostLog, FTargetPort, ASize));
    if (!AMore || !APipe.Buffer) {
        WaitData(APipe);
    } else if (FForwardDepth < MaxForwardDepth) {
        ReadBulk(APipe);
    } else {
        asio::post(FClient.get_executor(), [self = shared_from_this(), &APipe] {
            self->Guarded([&] {
                if (self->FPhase == TPhase::Relaying)
                    self->ReadBulk(APipe);
            });
        });
    }
}

void TSocksConnection::SourceClosed(TPipe& APipe)
{
    if (APipe.Upstream) {
        LingerRemote();
        return;
    }
    PostLog(fmt::format("Remote disconnected: {}: {}", FTargetHostLog, FTargetPort));
    Fire(FEnv.Server.OnRemoteDisconnect);
    LingerClient();
}

// The client gets an end of stream after everything sent to it. Closing at once could answer
// bytes still arriving from it with a reset, and a reset may destroy what it has not read yet,
// so its input is read and dropped until it closes too.
void TSocksConnection::LingerClient()
{
    FPhase = TPhase::LingerClient;
    asio::error_code ec;
    FRemote.close(ec);
    FClient.cancel(ec);
    FUp.Buffer.reset();
    FDown.Buffer.reset();
    FClient.shutdown(asio::socket_base::shutdown_send, ec);
    Drain(FUp, TPhase::LingerClient);
}

// The same for the target once the client has gone.
void TSocksConnection::LingerRemote()
{
    FPhase = TPhase::LingerRemote;
    asio::error_code ec;
    FRemote.cancel(ec);
    FRemote.shutdown(asio::socket_base::shutdown_send, ec);
    CloseClient();
    FUp.Buffer.reset();
    FDown.Buffer.reset();
    Drain(FDown, TPhase::LingerRemote);
}

void TSocksConnection::Drain(TPipe& APipe, TPhase APhase)
{
    APipe.From.async_read_some(
        asio::buffer(APipe.Small),
        [self = shared_from_this(), &APipe, APhase](const asio::error_code& AError, std::size_t) {
            self->Guarded([&] {
                if (self->FPhase != APhase)
                    return;
                if (AError)
                    self->CloseAll();
                else
                    self->Drain(APipe, APhase);
            });
        });
}

void TSocksConnection::CloseClient()
{
    if (!FClientOpen)
        return;
    FClientOpen = false;
    asio::error_code ec;
    FClient.close(ec);
    PostLog("KKT disconnected");
    Fire(FEnv.Server.OnDisconnect);
}

void TSocksConnection::CloseAll() noexcept
{
    FPhase = TPhase::Closed;
    try {
        CloseClient();
    } catch (...) {
        // A failing hook or log cannot keep the connection open.
    }
    asio::error_code ec;
    FRemote.close(ec);
    FUp.Buffer.reset();
    FDown.Buffer.reset();
}
