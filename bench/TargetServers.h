#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "BenchSocket.h"

namespace bench {

// The far end of the throughput streams, on 127.0.0.1. Every connection opens with one role
// byte: RoleSink makes the server read and count everything that follows, RoleSource makes it
// write without pause until the connection ends. One thread per connection.
class TStreamServer {
public:
    static constexpr char RoleSink = 'S';
    static constexpr char RoleSource = 'G';

    TStreamServer();
    ~TStreamServer();
    TStreamServer(const TStreamServer&) = delete;
    TStreamServer& operator=(const TStreamServer&) = delete;

    TEndpoint Endpoint() const;
    // Bytes taken in by all sink connections so far.
    std::uint64_t BytesReceived() const;
    // Ends every connection and waits for all threads of the server.
    void Stop();

private:
    void AcceptLoop();
    void Serve(int AFd);

    TFileDescriptor FListener;
    std::uint16_t FPort = 0;
    std::atomic<bool> FStopping{false};
    std::atomic<std::uint64_t> FReceived{0};
    std::thread FAcceptor;
    std::mutex FLock;
    std::vector<TFileDescriptor> FConnections;
    std::vector<std::thread> FWorkers;
};

// The far end of the small exchanges, on 127.0.0.1: sends back whatever arrives. One thread
// serves every connection through epoll, so that thousands of idle connections cost it nothing.
class TEchoServer {
public:
    TEchoServer();
    ~TEchoServer();
    TEchoServer(const TEchoServer&) = delete;
    TEchoServer& operator=(const TEchoServer&) = delete;

    TEndpoint Endpoint() const;
    void Stop();

private:
    void Loop();

    TFileDescriptor FListener;
    TFileDescriptor FEpoll;
    TFileDescriptor FWake;
    std::uint16_t FPort = 0;
    std::thread FThread;
};

} // namespace bench
