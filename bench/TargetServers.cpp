/*
 * Runs the two loopback servers that the relay benchmark connects to. The stream server accepts on
 * a blocking acceptor thread and gives each connection its own worker thread, which reads one role
 * byte and then counts what arrives or sends without pause. Stop shuts the listener and then every
 * connection down, and then joins all threads. The echo server runs one thread around an epoll set
 * holding the listener, an eventfd and every accepted connection, and a write to the eventfd ends
 * that loop.
 */
#include "TargetServers.h"

#include <cerrno>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <unordered_map>

#include "BenchError.h"

namespace bench {

namespace {

// Each stream worker allocates one buffer of this size on the heap, and a source sends the whole
// buffer on every call.
constexpr std::size_t StreamBufferSize = 256 * 1024;

} // namespace

TStreamServer::TStreamServer() : FListener(ListenLoopback()), FPort(LocalPort(FListener.Get()))
{
    FAcceptor = std::thread([this] { AcceptLoop(); });
}

TStreamServer::~TStreamServer()
{
    Stop();
}

TEndpoint TStreamServer::Endpoint() const
{
    return {"127.0.0.1", FPort};
}

std::uint64_t TStreamServer::BytesReceived() const
{
    return FReceived.load(std::memory_order_relaxed);
}

void TStreamServer::Stop()
{
    // The exchange lets only the first call do the work, so the destructor after an explicit Stop
    // returns here.
    if (FStopping.exchange(true))
        return;
    // Shutting a socket down wakes the threads blocked on it; closing it would not.
    ::shutdown(FListener.Get(), SHUT_RDWR);
    // The acceptor is joined before the lock is taken, so no connection can join FConnections
    // while the workers are being ended.
    FAcceptor.join();
    std::lock_guard lock(FLock);
    // Shutting both directions makes a sink's recv return 0 and a source's send fail, so every
    // Serve returns and the joins below finish.
    for (const TFileDescriptor& connection : FConnections)
        ::shutdown(connection.Get(), SHUT_RDWR);
    for (std::thread& worker : FWorkers)
        worker.join();
    FWorkers.clear();
    FConnections.clear();
}

void TStreamServer::AcceptLoop()
{
    while (!FStopping.load()) {
        TFileDescriptor connection(::accept4(FListener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection.IsValid()) {
            // Only these two errors skip to the next accept; any other, as after Stop shuts the
            // listener down, ends the loop.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        std::lock_guard lock(FLock);
        // The fd is read before the descriptor moves into FConnections, which holds it until Stop
        // clears the list after joining this worker.
        const int fd = connection.Get();
        FConnections.push_back(std::move(connection));
        FWorkers.emplace_back([this, fd] { Serve(fd); });
    }
}

void TStreamServer::Serve(int AFd)
{
    char role = 0;
    // A peer that closes before sending its role byte gets nothing more, and a byte matching
    // neither role falls through both branches.
    if (::recv(AFd, &role, 1, MSG_WAITALL) != 1)
        return;
    auto buffer = std::make_unique<char[]>(StreamBufferSize);
    if (role == RoleSink) {
        for (;;) {
            const ssize_t received = ::recv(AFd, buffer.get(), StreamBufferSize, 0);
            if (received > 0)
                FReceived.fetch_add(static_cast<std::uint64_t>(received), std::memory_order_relaxed);
            else if (received == 0 || errno != EINTR)
                return;
        }
    }
    if (role == RoleSource) {
        for (std::size_t i = 0; i < StreamBufferSize; ++i)
            buffer[i] = static_cast<char>(i * 131);
        for (;;) {
            // Any failure but EINTR ends the worker, and MSG_NOSIGNAL turns a vanished peer into
            // an error instead of SIGPIPE.
            if (::send(AFd, buffer.get(), StreamBufferSize, MSG_NOSIGNAL) < 0 && errno != EINTR)
                return;
        }
    }
}

TEchoServer::TEchoServer()
    : FListener(ListenLoopback()),
      FEpoll(::epoll_create1(EPOLL_CLOEXEC)),
      FWake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      FPort(LocalPort(FListener.Get()))
{
    if (!FEpoll.IsValid())
        RaiseSystemError("epoll_create1");
    if (!FWake.IsValid())
        RaiseSystemError("eventfd");
    for (const int fd : {FListener.Get(), FWake.Get()}) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        if (::epoll_ctl(FEpoll.Get(), EPOLL_CTL_ADD, fd, &event) != 0)
            RaiseSystemError("epoll_ctl");
    }
    FThread = std::thread([this] { Loop(); });
}

TEchoServer::~TEchoServer()
{
    Stop();
}

TEndpoint TEchoServer::Endpoint() const
{
    return {"127.0.0.1", FPort};
}

void TEchoServer::Stop()
{
    // Joining leaves the thread unjoinable, so a second Stop, such as the destructor's, returns
    // here.
    if (!FThread.joinable())
        return;
    // Adding 1 to a fresh eventfd cannot overflow it, so the write cannot fail.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(FWake.Get(), &one, sizeof one);
    FThread.join();
}

void TEchoServer::Loop()
{
    std::unordered_map<int, TFileDescriptor> connections;
    epoll_event events[256];
    char buffer[64 * 1024];
    for (;;) {
        const int count = ::epoll_wait(FEpoll.Get(), events, 256, -1);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        for (int i = 0; i < count; ++i) {
            const int fd = events[i].data.fd;
            // Returning drops the connections map along with every connection still in it.
            if (fd == FWake.Get())
                return;
            if (fd == FListener.Get()) {
                TFileDescriptor connection(::accept4(FListener.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
                if (!connection.IsValid())
                    continue;
                epoll_event event{};
                event.events = EPOLLIN;
                event.data.fd = connection.Get();
                if (::epoll_ctl(FEpoll.Get(), EPOLL_CTL_ADD, connection.Get(), &event) == 0)
                    connections.emplace(connection.Get(), std::move(connection));
                continue;
            }
            // At most 64 KiB per event; the rest is reported again, since every registration is
            // level-triggered.
            const ssize_t received = ::recv(fd, buffer, sizeof buffer, 0);
            if (received < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            // The exchanges are small enough to fit any socket buffer at once; a short write
            // means the peer is gone or misbehaving, and closing tells the client so.
            if (received <= 0 || ::send(fd, buffer, static_cast<std::size_t>(received), MSG_NOSIGNAL) != received)
                connections.erase(fd);
        }
    }
}

} // namespace bench
