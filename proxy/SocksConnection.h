#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <asio/ip/tcp.hpp>

#include "HostResolver.h"
#include "SocksServer.h"

class TSocksConnection;

// The live connections of a running server, so that stopping can close them all.
class TSocksConnectionList {
public:
    // False once Close has run: the connection must not start.
    bool Add(const std::shared_ptr<TSocksConnection>& AConnection);
    void Remove(const TSocksConnection* AConnection);
    // Takes no more connections and returns the ones still alive.
    std::vector<std::shared_ptr<TSocksConnection>> Close();

private:
    std::mutex FLock;
    bool FClosed = false;
    std::unordered_map<const TSocksConnection*, std::weak_ptr<TSocksConnection>> FItems;
};

// What a connection shares with its server; outlives every connection.
struct TSocksConnectionEnv {
    TSocksServer& Server; // its hooks
    THostResolver& Resolver;
    TSocksConnectionList& Connections;
};

// One client: SOCKS5 negotiation, the outgoing connection, then the relay in both directions.
// All its work runs on the executor of the client socket it is given, which must never run two
// handlers at once (a strand, or an io_context run by a single thread).
class TSocksConnection final : public TSocksServerContext,
                               public std::enable_shared_from_this<TSocksConnection> {
public:
    TSocksConnection(asio::ip::tcp::socket AClient, const asio::ip::tcp::endpoint& APeer,
                     TSocksConnectionEnv& AEnv);
    ~TSocksConnection() override;

    void Start();
    // Closes both sides at once, whatever the connection is doing.
    void Stop();

    TContextState State() const override { return FState; }
    const TBytes& NetData() const override { return FNetData; }
    std::string ClientAddress() const override { return FClientAddress; }
    std::uint16_t ClientPort() const override { return FClientPort; }
    std::string TargetHost() const override { return FTargetHost; }
    std::uint16_t TargetPort() const override { return FTargetPort; }

private:
    enum class TPhase { Negotiating, Connecting, Relaying, LingerClient, LingerRemote, Closed };

    static constexpr std::size_t WaitBufferSize = 512;

    // One relay direction: what is read from From is written to To before From is read again.
    // Waiting for data reads into the small buffer; only data that fills it takes a large
    // buffer, which is given back as soon as the direction is idle again.
    struct TPipe {
        asio::ip::tcp::socket& From;
        asio::ip::tcp::socket& To;
        bool Upstream; // client to target
        std::array<std::uint8_t, WaitBufferSize> Small{};
        std::unique_ptr<std::uint8_t[]> Buffer;
    };

    template <class F> void Guarded(F&& AWork) noexcept;
    void Fire(const TServerThreadEvent& AEvent);

    void DoStart();
    void ReadNegotiation();
    void OnNegotiationReadable();
    void ProcessNegotiation();
    void TakeMessage(std::size_t ALength);
    template <class F>
    void WriteAll(asio::ip::tcp::socket& ASocket, const std::uint8_t* AData, std::size_t ASize,
                  F AThen);
    template <class F> void SendReply(TBytes AReply, F AThen);
    void Refuse(std::uint8_t ACode);
    void ConnectRemote(const std::vector<asio::ip::address_v4>& AAddresses);
    void ConnectNext(const asio::error_code& ALastError);
    void OnResolved(TResolveResult AResult);
    void ConnectFailed(const std::string& AMessage);
    void OnRemoteConnected();
    void StartRelay();

    void WaitData(TPipe& APipe);
    void OnWaitRead(TPipe& APipe, std::size_t ASize);
    void ReadBulk(TPipe& APipe);
    void Forward(TPipe& APipe, const std::uint8_t* AData, std::size_t ASize, bool AMore);
    void Forwarded(TPipe& APipe, std::size_t ASize, bool AMore);
    void SourceClosed(TPipe& APipe);

    void LingerClient();
    void LingerRemote();
    void Drain(TPipe& APipe, TPhase APhase);
    void CloseClient();
    void CloseAll() noexcept;

    TSocksConnectionEnv& FEnv;
    asio::ip::tcp::socket FClient;
    asio::ip::tcp::socket FRemote;
    TPhase FPhase = TPhase::Negotiating;
    // Forward calls on the stack: writes that complete at once continue in place, up to a limit.
    int FForwardDepth = 0;
    TContextState FState = TContextState::csNone;
    bool FClientOpen = true;
    bool FClientLoopback = false;

    std::string FClientAddress;
    std::uint16_t FClientPort = 0;
    std::string FTargetHost;
    std::string FTargetHostLog; // as it appears in log texts
    std::uint16_t FTargetPort = 0;

    TBytes FNetData;
    // Bytes received while negotiating and how many of them the messages so far took.
    TBytes FNegotiation;
    std::size_t FTaken = 0;
    TBytes FReply;
    std::vector<asio::ip::tcp::endpoint> FEndpoints;
    std::size_t FNextEndpoint = 0;

    TPipe FUp{FClient, FRemote, true, {}, nullptr};
    TPipe FDown{FRemote, FClient, false, {}, nullptr};
};
