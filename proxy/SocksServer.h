#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClientAdmission.h"
#include "RelayOptions.h"
#include "Utils.Bin.h"

// Negotiation state of one client connection.
enum class TContextState { csNone, csConnected, csAuthenticated };

// What a hook sees of one client connection.
class TSocksServerContext {
public:
    virtual ~TSocksServerContext() = default;
    virtual TContextState State() const = 0;
    // The chunk being handled, in either direction.
    virtual const TBytes& NetData() const = 0;
    virtual std::string ClientAddress() const = 0;
    virtual std::uint16_t ClientPort() const = 0;
    virtual std::string TargetHost() const = 0;
    virtual std::uint16_t TargetPort() const = 0;
};

using TServerThreadEvent = std::function<void(TSocksServerContext& AContext)>;

// The SOCKS5 relay: no authentication, CONNECT only, IPv4 and domain-name targets. By default it
// listens on every local IPv4 and IPv6 address, serves any number of clients, never times out
// idle ones, and gives negotiation and each connect attempt the limits of TRelayOptions, with
// keepalive on relayed connections; SetOptions changes that. Time is taken from platform::Clock().
class TSocksServer {
public:
    TSocksServer();
    // Deactivates first: every relay connection is closed.
    ~TSocksServer();
    TSocksServer(const TSocksServer&) = delete;
    TSocksServer& operator=(const TSocksServer&) = delete;

    std::uint16_t DefaultPort() const;
    void SetDefaultPort(std::uint16_t AValue);
    void SetAdmission(TClientAdmission AValue);
    // Takes effect at the next activation.
    void SetOptions(const TRelayOptions& AValue);

    // True: bind and listen, then serve on the server's own threads; raises EFerrolinkError with
    // the operating system's reason when the port cannot be bound. False: stop listening and close
    // every relay connection; returns when nothing of the server runs any more.
    void SetActive(bool AValue);
    bool Active() const;
    // The port actually listened on (differs from DefaultPort when that is 0).
    std::uint16_t ListeningPort() const;

    // Hooks, all optional; they run on the thread serving the connection. Set them before
    // activating, and do not deactivate the server from inside one.
    TServerThreadEvent OnBeforeConnect;    // a client has connected, after the connect log line
    TServerThreadEvent OnConnect;          // just before the outgoing connection is attempted
    TServerThreadEvent OnRemoteConnect;    // the outgoing connection is established
    TServerThreadEvent OnExecute;          // a negotiation message or a chunk from the client,
                                           // before it is handled
    TServerThreadEvent OnRemoteData;       // a chunk from the target, before it is forwarded
    TServerThreadEvent OnDisconnect;       // the client connection ends
    TServerThreadEvent OnRemoteDisconnect; // the target closed while relaying

private:
    class TImpl;
    std::unique_ptr<TImpl> FImpl;
};
