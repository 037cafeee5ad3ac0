#pragma once

// One client of the relay server, from its greeting to its close, and the list of the live ones.
// A connection runs on its client socket's executor only; the list may be used from any thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <asio/ip/tcp.hpp>

#include "HostResolver.h"
#include "RelayConnect.h"
#include "RelayKeepAlive.h"
#include "RelaySocket.h"
#include "SocksRelay.h"
#include "SocksServer.h"
#include "platform/Clock.h"

class TSocksConnection;

// The live connections of a running server, so that stopping can close them all. The links are
// fields of the connections themselves: being listed costs a connection no allocation of its own.
class TSocksConnectionList {
public:
    enum class TAddResult { arAdded, arClosed, arFull };

    // arClosed once Close has run, arFull when AMaximum (0: no limit) connections are alive:
    // the connection must not start.
    TAddResult Add(const std::shared_ptr<TSocksConnection>& AConnection, std::size_t AMaximum = 0);
    // Unlinks AConnection if it is listed; from its destructor.
    void Remove(TSocksConnection* AConnection);
    // Runs AVisit for every connection alive.
    void ForEach(const std::function<void(TSocksConnection& AConnection)>& AVisit);
    // Takes no more connections and returns the ones still alive.
    std::vector<std::shared_ptr<TSocksConnection>> Close();

private:
    // The listed connections that are still owned; under FLock.
    std::vector<std::shared_ptr<TSocksConnection>> Alive() const;

    std::mutex FLock;
    bool FClosed = false;
    TSocksConnection* FFirst = nullptr;
    std::size_t FCount = 0;
};

// What a connection shares with its server; outlives every connection.
struct TSocksConnectionEnv {
    TSocksServer& Server; // its hooks
    THostResolver& Resolver;
    TSocksConnectionList& Connections;
    platform::IClock& Clock;
    // A relayed connection with no bytes either way for this long is closed; 0: never.
    std::uint64_t IdleTimeoutMs = 0;
    // From accept until the whole request has come; 0: no limit.
    std::uint64_t NegotiationTimeoutMs = 0;
    // From the request: the name lookup and the first connect attempt, then each further attempt
    // on its own; 0: no limit.
    std::uint64_t ConnectTimeoutMs = 0;
    // Set on both sockets once a relay has lived a moment; on the target's only when the
    // client's socket took it over from its listening socket (KeepAliveInherited).
    TRelayKeepAlive KeepAlive;
    bool KeepAliveInherited = false;
};

// One client: SOCKS5 negotiation and the outgoing connection here, then the relay in both
// directions (TSocksRelay), then closing. All its work runs on the executor of the client socket
// it is given, which must never run two handlers at once (a strand, or an io_context run by a
// single thread).
class TSocksConnection final : public TSocksServerContext,
                               private ISocksRelayOwner,
                               private IRelayConnectOwner,
                               public std::enable_shared_from_this<TSocksConnection> {
public:
    TSocksConnection(TRelaySocket AClient, const asio::ip::tcp::endpoint& APeer, TSocksConnectionEnv& AEnv);
    ~TSocksConnection() override;

    // On the client socket's executor: the accepting thread serves the client, so the greeting is
    // read in the same turn as the accept and no hand-over costs another turn of the loop.
    void Start();
    // Closes both sides at once, whatever the connection is doing.
    void Stop();
    // Any thread: at ANowMs, closes the connection, on its own thread, if it relays (or is ending)
    // and has seen no bytes either way for the idle timeout, or if it is past the deadline of its
    // negotiation or of its connect attempt (then the next address is tried); a relay past the
    // time to arm its keepalive arms it.
    void CheckTimes(std::uint64_t ANowMs);

    TContextState State() const override { return FContextState; }
    const TBytes& NetData() const override { return FNetData; }
    std::string ClientAddress() const override { return FClientAddress; }
    std::uint16_t ClientPort() const override { return FClientPort; }
    std::string TargetHost() const override { return FTargetHost; }
    std::uint16_t TargetPort() const override { return FTargetPort; }

private:
    // The life of a connection. Phases only move down this list, never back:
    //   phGreeting      the method selection is awaited
    //   phRequest       method 00 agreed, the request is awaited          <- phGreeting
    //   phConnecting    the name is resolved and the target connected    <- phRequest
    //   phRelaying      success reply sent, TSocksRelay runs both ways   <- phConnecting
    //   phClientEnded   the client has ended its stream and the target   <- phRelaying
    //                   has been sent its end; target to client still
    //                   relays
    //   phRemoteEnded   the same with the sides swapped: client to       <- phRelaying
    //                   target still relays
    //   phLingerClient  the target is closed; the client has been sent   <- phGreeting, phRequest,
    //                   the end of its stream and is drained until it       phConnecting (a refusal
    //                   ends it too                                          or failure), phRelaying,
    //                                                                        phRemoteEnded (the
    //                                                                        target failed)
    //   phLingerRemote  the client is closed; the target is drained      <- phRelaying (the client
    //                   the same way                                         failed)
    //   phClosed        both sides closed                                <- any phase; from
    //                                                                        phClientEnded and
    //                                                                        phRemoteEnded once the
    //                                                                        other side ends too
    // The client socket is open in every phase before phLingerRemote and phClosed. "KKT
    // disconnected" is posted once: when the client ends first (entering phClientEnded), otherwise
    // when its socket is closed. A completion that finds the connection past the phase it belongs
    // to does nothing.
    enum class TPhase {
        phGreeting,
        phRequest,
        phConnecting,
        phRelaying,
        phClientEnded,
        phRemoteEnded,
        phLingerClient,
        phLingerRemote,
        phClosed
    };

    template <class TOwner, class FThen>
    friend void WriteAll(TOwner& AOwner, TRelaySocket& ASocket, const std::uint8_t* AData, std::size_t ASize,
                         FThen AThen, platform::TBytes* AHold);

    std::shared_ptr<TSocksConnection> Self() { return shared_from_this(); }
    template <class F>
    void Guarded(F&& AWork) noexcept;
    void MoveTo(TPhase APhase);
    bool Negotiating() const { return FPhase == TPhase::phGreeting || FPhase == TPhase::phRequest; }
    void Fire(const TServerThreadEvent& AEvent);

    void DoStart();
    void ReadGreeting();
    void ReadNegotiation();
    void ProcessNegotiation();
    void ProcessGreeting();
    void ProcessRequest();
    // The bytes received that no message has taken yet.
    std::span<const std::uint8_t> Unparsed() const;
    void TakeMessage(std::size_t ALength);
    // AThen(*this) runs once the client has the reply.
    template <class F>
    void SendReply(TBytes AReply, F AThen);
    void Refuse(std::uint8_t ACode);
    void OnResolved(TResolveResult AResult);
    void ConnectRemote(const std::vector<asio::ip::address_v4>& AAddresses);
    void ConnectNext(const asio::error_code& ALastError);
    void RemoteConnectDone(std::uint32_t AAttempt, const asio::error_code& AError) override;
    void ConnectFailed(const std::string& AMessage);
    void OnRemoteConnected();
    void StartRelay();
    void ArmKeepAlive();

    std::shared_ptr<void> KeepAlive() override { return shared_from_this(); }
    bool Relaying() const override
    {
        return FPhase == TPhase::phRelaying || FPhase == TPhase::phClientEnded || FPhase == TPhase::phRemoteEnded;
    }
    bool RelayNeedsBytes(TRelayDirection ADirection) const override;
    void RelayRead(TRelayDirection) override { Touch(); }
    void RelayChunk(TRelayDirection ADirection, const std::uint8_t* AData, std::size_t ASize) override;
    void RelayWritten(TRelayDirection ADirection, std::size_t ASize) override;
    void RelaySourceEnded(TRelayDirection ADirection) override;
    void RelaySourceFailed(TRelayDirection ADirection) override;
    void RemoteDisconnected();
    void RelayFailed() noexcept override { CloseAll(); }
    void RelayPeerDead(bool AClient, const asio::error_code& AError) override;

    void Touch();
    bool IdleAt(std::uint64_t ANowMs) const;
    void CloseIdle(std::uint64_t ANowMs);
    // The negotiation, connect or keepalive-arming deadline, ADurationMs from now; 0 leaves none.
    void SetDeadline(std::uint64_t ADurationMs);
    bool PastDeadline(std::uint64_t ANowMs) const;
    void DeadlinePassed(std::uint64_t ANowMs);
    void LingerClient();
    void LingerRemote();
    void Drain();
    // AClientEnded: the client ended first and its end has been logged already.
    void CloseClient(bool AClientEnded);
    void CloseAll() noexcept;

    TSocksConnectionEnv& FEnv;
    TRelaySocket FClient;
    TRelaySocket FRemote;
    TPhase FPhase = TPhase::phGreeting;
    // How far negotiation got, as hooks see it: follows FPhase up to phRelaying and keeps its
    // value while the connection closes.
    TContextState FContextState = TContextState::csNone;
    bool FClientLoopback = false;

    std::string FClientAddress;
    std::uint16_t FClientPort = 0;
    // A host name (no control characters, see IsSocksHostName) or an IPv4 address: fit for log
    // texts as it is.
    std::string FTargetHost;
    std::uint16_t FTargetPort = 0;

    TBytes FNetData;
    // What only negotiation needs, given back when relaying starts: an idle relayed connection
    // keeps nothing of it.
    struct TNegotiationState {
        // Bytes received while negotiating and how many of them the messages so far took.
        TBytes Received;
        std::size_t Taken = 0;
        // What the client has not taken at once of the reply being sent.
        TBytes Reply;
        std::vector<asio::ip::tcp::endpoint> Endpoints;
        std::size_t NextEndpoint = 0;
        // The connect attempt under way; the reports of earlier ones are ignored.
        std::uint32_t Attempt = 0;
    };
    std::unique_ptr<TNegotiationState> FNegotiation = std::make_unique<TNegotiationState>();

    // When a byte was last read from either side, on the environment's clock; written on the
    // connection's thread, read by the idle sweep.
    std::atomic<std::uint64_t> FLastActivityMs{0};
    // Until when negotiation, or the connect attempt under way, may take, or, once relaying, when
    // keepalive is to be armed; 0: no deadline. Written on the connection's thread, read by the
    // sweep.
    std::atomic<std::uint64_t> FDeadlineMs{0};

    TSocksRelay FRelay{FClient, FRemote, *this};

    // Links of the server's TSocksConnectionList, under its lock.
    friend class TSocksConnectionList;
    bool FListed = false;
    TSocksConnection* FListPrev = nullptr;
    TSocksConnection* FListNext = nullptr;
};
