#pragma once

// Real loopback sockets for the relay tests: a client socket with bounded waits, a target server
// that runs a handler per connection, and a capture of the relay's log channels.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EventBus.h"
#include "Utils.Bin.h"
#include "platform/FileDescriptor.h"

namespace sockstest {

// How long any single wait of a test may take before it counts as hung. Never a measurement.
inline constexpr std::chrono::seconds HangGuard{10};

TBytes Bytes(std::initializer_list<int> AValues);
TBytes Bytes(const std::string& AText);
TBytes operator+(TBytes A, const TBytes& B);
// Deterministic filler data of the given size.
TBytes Pattern(std::size_t ASize, std::uint32_t ASeed);
// A 64-bit FNV-1a hash, to compare megabytes in one line.
std::uint64_t Digest(const TBytes& AData);

TBytes GreetingNoAuth(); // 05 01 00
TBytes ConnectIPv4(std::uint8_t A, std::uint8_t B, std::uint8_t C, std::uint8_t D, std::uint16_t APort);
TBytes ConnectName(const std::string& AName, std::uint16_t APort);
TBytes SuccessReplyPrefix(); // 05 00 00 01

// A connected TCP socket; every wait is bounded by HangGuard.
class TSocket {
public:
    TSocket() = default;
    explicit TSocket(int AFd) : FFd(AFd) {}

    // Connects to AHost:APort (IPv4 or IPv6 text), optionally from ALocalAddress.
    static TSocket Connect(std::uint16_t APort, const std::string& AHost = "127.0.0.1",
                           const std::string& ALocalAddress = "");

    int Fd() const { return FFd.Get(); }
    bool Valid() const { return FFd.IsValid(); }
    void Send(const TBytes& AData) const;
    // Exactly ACount bytes, or fewer when the peer closes or the guard runs out.
    TBytes Receive(std::size_t ACount) const;
    // Everything until the peer closes (or resets).
    TBytes ReceiveAll() const;
    // True when nothing arrives within AWait (used only where data must not come).
    bool Quiet(std::chrono::milliseconds AWait) const;
    // True when the peer has closed: end of stream or a reset, with no data before it.
    bool AtEof() const;
    void ShutdownSend() const;
    void Close();
    std::uint16_t LocalPort() const;
    std::uint16_t PeerPort() const;

private:
    platform::TFileDescriptor FFd;
};

// A TCP server on 127.0.0.1 (or AAddress), port 0, running AServe on a thread of its own for
// every connection it accepts.
class TTarget {
public:
    using TServe = std::function<void(TSocket& AConnection)>;
    explicit TTarget(TServe AServe, const std::string& AAddress = "127.0.0.1");
    ~TTarget();
    std::uint16_t Port() const { return FPort; }

    // Ready-made behaviours.
    static TServe Echo();
    // Stores what it receives until end of stream into *AReceived, then calls ADone.
    static TServe Sink(std::shared_ptr<TBytes> AReceived, std::function<void()> ADone);
    // Sends AData, then closes.
    static TServe SendAndClose(TBytes AData);

private:
    void AcceptLoop();
    TServe FServe;
    int FListener = -1;
    std::uint16_t FPort = 0;
    std::mutex FLock;
    std::vector<std::thread> FThreads;
    std::vector<int> FConnections;
    std::thread FAcceptThread;
    bool FStopping = false;
};

// The texts posted on "Log" and "LogEx" while it exists.
class TLogCapture {
public:
    TLogCapture();
    std::vector<std::string> Log();
    std::vector<std::string> LogEx();
    // Waits until "Log" has held AText at least ACount times; false when the guard runs out.
    bool WaitLog(const std::string& AText, int ACount = 1);
    bool WaitLogEx(const std::string& AText, int ACount = 1);
    // Waits until ACount lines of "Log" have begun with APrefix.
    bool WaitLogPrefix(const std::string& APrefix, int ACount = 1);
    int CountLog(const std::string& AText);
    void Clear();

private:
    bool WaitFor(const std::function<bool()>& ACondition);
    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<std::string> FLog;
    std::vector<std::string> FLogEx;
    TEventBus::TSubscription FLogSubscription;
    TEventBus::TSubscription FLogExSubscription;
};

// Greeting and CONNECT to 127.0.0.1:ATargetPort through the relay on ARelayPort; the client is
// relaying when it returns (the success reply has been read and checked).
TSocket OpenRelay(std::uint16_t ARelayPort, std::uint16_t ATargetPort);

} // namespace sockstest
