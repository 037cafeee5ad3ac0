// reference_relay: the limit reference of the relay benchmark (see README.md beside this file).
//
//   reference_relay ADDRESS PORT
//
// The least a SOCKS5 relay can do on this machine: CONNECT without authentication to IPv4
// targets, bytes moved with splice(2). One thread per CPU, each with its own SO_REUSEPORT listener
// and edge-triggered epoll set; a direction holds a pipe from its thread's pool only while bytes
// are in flight. It has no timeouts, no admission rules, no logging and no limits, and takes each
// negotiation message from a single read: a benchmark reference, never a product.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int ListenBacklog = 1024;
constexpr int EventsPerWait = 256;
// The same pipe size as ferrolink's, so that both move as much per call.
constexpr int PipeCapacity = 1024 * 1024;
constexpr std::size_t PipePoolSize = 32;
constexpr std::size_t MessageBufferSize = 512;
// Pipe fills and drains of one direction before the others on the thread get their turn.
constexpr int SpliceCallsPerTurn = 4;

constexpr std::uint8_t SocksVersion = 0x05;
constexpr std::uint8_t CmdConnect = 0x01;
constexpr std::uint8_t AtypIPv4 = 0x01;
constexpr std::uint8_t ReplyCmdNotSupported = 0x07;
constexpr std::uint8_t ReplyAtypNotSupported = 0x08;
constexpr std::uint8_t ReplyHostUnreachable = 0x04;
constexpr std::size_t GreetingMinLength = 3;
constexpr std::size_t RequestIPv4Length = 10;
constexpr std::size_t ReplyLength = 10;

struct TPipe {
    int Read = -1;
    int Write = -1;
};

// The free pipes of one thread.
class TPipePool {
public:
    TPipePool() = default;
    TPipePool(const TPipePool&) = delete;
    TPipePool& operator=(const TPipePool&) = delete;
    ~TPipePool()
    {
        for (const TPipe& pipe : FFree)
            Close(pipe);
    }

    bool Take(TPipe& APipe)
    {
        if (!FFree.empty()) {
            APipe = FFree.back();
            FFree.pop_back();
            return true;
        }
        int ends[2];
        if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
            return false;
        APipe = {ends[0], ends[1]};
        (void)::fcntl(APipe.Write, F_SETPIPE_SZ, PipeCapacity);
        return true;
    }

    // Only an empty pipe may be given back.
    void GiveBack(TPipe& APipe)
    {
        if (FFree.size() < PipePoolSize)
            FFree.push_back(APipe);
        else
            Close(APipe);
        APipe = {};
    }

    static void Close(TPipe& APipe)
    {
        ::close(APipe.Read);
        ::close(APipe.Write);
        APipe = {};
    }

private:
    static void Close(const TPipe& APipe)
    {
        ::close(APipe.Read);
        ::close(APipe.Write);
    }

    std::vector<TPipe> FFree;
};

enum class TStage { stGreeting, stRequest, stConnecting, stRelaying };

struct TConnection;

// What an epoll event points at: one of a connection's two sockets.
struct TSide {
    TConnection* Owner = nullptr;
    int Fd = -1;
};

// One direction: bytes read from From go to To through Pipe.
struct TFlow {
    TSide* From = nullptr;
    TSide* To = nullptr;
    TPipe Pipe;
    std::size_t InPipe = 0;
    bool Ended = false;
    // Has had its turn with bytes still coming: waits in the thread's ready list for the next.
    bool Ready = false;
};

struct TConnection {
    TStage Stage = TStage::stGreeting;
    bool Dead = false;
    // The client sent bytes while the target was being connected: its edge has passed.
    bool ClientEarly = false;
    TSide Client;
    TSide Target;
    TFlow Up;   // client to target
    TFlow Down; // target to client
};

class TWorker {
public:
    explicit TWorker(int AListener) : FListener(AListener), FEpoll(::epoll_create1(EPOLL_CLOEXEC))
    {
        epoll_event event{};
        event.events = EPOLLIN | EPOLLET;
        event.data.ptr = nullptr; // the listener
        if (FEpoll < 0 || ::epoll_ctl(FEpoll, EPOLL_CTL_ADD, FListener, &event) != 0) {
            std::perror("reference_relay: epoll");
            std::exit(1);
        }
    }

    [[noreturn]] void Run()
    {
        std::array<epoll_event, EventsPerWait> events{};
        for (;;) {
            const int count = ::epoll_wait(FEpoll, events.data(), EventsPerWait, FReady.empty() ? -1 : 0);
            for (int i = 0; i < count; ++i) {
                auto* side = static_cast<TSide*>(events[static_cast<std::size_t>(i)].data.ptr);
                if (!side)
                    AcceptAll();
                else if (!side->Owner->Dead)
                    OnEvent(*side, events[static_cast<std::size_t>(i)].events);
            }
            RunReady();
            // Freed only now: a later event of the same wait may still point at them.
            for (TConnection* connection : FDead)
                delete connection;
            FDead.clear();
        }
    }

private:
    void AcceptAll()
    {
        for (;;) {
            const int fd = ::accept4(FListener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return;
            auto* connection = new TConnection;
            connection->Client = {connection, fd};
            connection->Up.From = &connection->Client;
            connection->Up.To = &connection->Target;
            connection->Down.From = &connection->Target;
            connection->Down.To = &connection->Client;
            if (!Watch(connection->Client)) {
                Close(*connection);
                continue;
            }
            // The greeting is usually there already.
            ReadGreeting(*connection);
        }
    }

    bool Watch(TSide& ASide)
    {
        epoll_event event{};
        event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
        event.data.ptr = &ASide;
        return ::epoll_ctl(FEpoll, EPOLL_CTL_ADD, ASide.Fd, &event) == 0;
    }

    static constexpr std::uint32_t Readable = EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR;

    void OnEvent(TSide& ASide, std::uint32_t AEvents)
    {
        TConnection& connection = *ASide.Owner;
        switch (connection.Stage) {
        case TStage::stGreeting:
            if (AEvents & Readable)
                ReadGreeting(connection);
            break;
        case TStage::stRequest:
            if (AEvents & Readable)
                ReadRequest(connection);
            break;
        case TStage::stConnecting:
            if (&ASide == &connection.Client) {
                connection.ClientEarly = connection.ClientEarly || (AEvents & Readable) != 0;
                break;
            }
            Connected(connection);
            // Edges that came before relaying will not come again.
            if (!connection.Dead && connection.ClientEarly)
                Pump(connection, connection.Up);
            if (!connection.Dead && (AEvents & Readable) != 0)
                Pump(connection, connection.Down);
            break;
        case TStage::stRelaying: {
            const bool client = &ASide == &connection.Client;
            TFlow& reading = client ? connection.Up : connection.Down;
            TFlow& writing = client ? connection.Down : connection.Up;
            if ((AEvents & EPOLLOUT) != 0 && writing.InPipe > 0)
                Pump(connection, writing);
            if (!connection.Dead && (AEvents & Readable) != 0)
                Pump(connection, reading);
            break;
        }
        }
    }

    // A message from the client, or nothing: -1 when it has nothing now, 0 when it has gone.
    ssize_t ReadMessage(TConnection& AConnection)
    {
        const ssize_t count = ::read(AConnection.Client.Fd, FMessage.data(), FMessage.size());
        if (count < 0 && errno == EAGAIN)
            return -1;
        if (count <= 0) {
            Close(AConnection);
            return 0;
        }
        return count;
    }

    void SendShort(TConnection& AConnection, std::uint8_t ACode)
    {
        const std::array<std::uint8_t, 2> reply{SocksVersion, ACode};
        (void)::write(AConnection.Client.Fd, reply.data(), reply.size());
    }

    void ReadGreeting(TConnection& AConnection)
    {
        const ssize_t count = ReadMessage(AConnection);
        if (count < 0 || AConnection.Dead)
            return;
        if (static_cast<std::size_t>(count) < GreetingMinLength) {
            Close(AConnection);
            return;
        }
        const std::array<std::uint8_t, 2> reply{SocksVersion, 0x00};
        if (::write(AConnection.Client.Fd, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size())) {
            Close(AConnection);
            return;
        }
        AConnection.Stage = TStage::stRequest;
    }

    void ReadRequest(TConnection& AConnection)
    {
        const ssize_t count = ReadMessage(AConnection);
        if (count < 0 || AConnection.Dead)
            return;
        if (static_cast<std::size_t>(count) < RequestIPv4Length || FMessage[1] != CmdConnect ||
            FMessage[3] != AtypIPv4) {
            const bool command = count >= 2 && FMessage[1] != CmdConnect;
            SendShort(AConnection, command ? ReplyCmdNotSupported : ReplyAtypNotSupported);
            Close(AConnection);
            return;
        }
        sockaddr_in target{};
        target.sin_family = AF_INET;
        std::copy(FMessage.begin() + 4, FMessage.begin() + 8, reinterpret_cast<std::uint8_t*>(&target.sin_addr));
        std::copy(FMessage.begin() + 8, FMessage.begin() + 10, reinterpret_cast<std::uint8_t*>(&target.sin_port));
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        AConnection.Target = {&AConnection, fd};
        if (fd < 0 ||
            (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0 && errno != EINPROGRESS) ||
            !Watch(AConnection.Target)) {
            SendShort(AConnection, ReplyHostUnreachable);
            Close(AConnection);
            return;
        }
        AConnection.Stage = TStage::stConnecting;
    }

    void Connected(TConnection& AConnection)
    {
        int error = 0;
        socklen_t length = sizeof error;
        sockaddr_in local{};
        socklen_t localLength = sizeof local;
        if (::getsockopt(AConnection.Target.Fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0 ||
            ::getsockname(AConnection.Target.Fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) {
            SendShort(AConnection, ReplyHostUnreachable);
            Close(AConnection);
            return;
        }
        std::array<std::uint8_t, ReplyLength> reply{SocksVersion, 0x00, 0x00, AtypIPv4};
        const auto* address = reinterpret_cast<const std::uint8_t*>(&local.sin_addr);
        const auto* port = reinterpret_cast<const std::uint8_t*>(&local.sin_port);
        std::copy(address, address + 4, reply.begin() + 4);
        std::copy(port, port + 2, reply.begin() + 8);
        if (::write(AConnection.Client.Fd, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size())) {
            Close(AConnection);
            return;
        }
        AConnection.Stage = TStage::stRelaying;
    }

    // One more turn for each direction that had bytes left when its turn ended.
    void RunReady()
    {
        std::vector<TFlow*> ready;
        ready.swap(FReady);
        for (TFlow* flow : ready) {
            flow->Ready = false;
            Pump(*flow->From->Owner, *flow);
        }
    }

    // Moves what the source has until it has nothing more or the destination takes no more, or
    // until its turn is over.
    void Pump(TConnection& AConnection, TFlow& AFlow)
    {
        if (AConnection.Dead || AFlow.Ready)
            return;
        for (int call = 0;; ++call) {
            if (call == SpliceCallsPerTurn) {
                AFlow.Ready = true;
                FReady.push_back(&AFlow);
                return;
            }
            if (AFlow.InPipe > 0) {
                const ssize_t moved = ::splice(AFlow.Pipe.Read, nullptr, AFlow.To->Fd, nullptr, AFlow.InPipe,
                                               SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
                if (moved > 0) {
                    AFlow.InPipe -= static_cast<std::size_t>(moved);
                    continue;
                }
                if (moved < 0 && errno == EAGAIN)
                    return; // the destination's writable edge comes back here
                Close(AConnection);
                return;
            }
            if (AFlow.Ended)
                return;
            if (AFlow.Pipe.Read < 0 && !FPipes.Take(AFlow.Pipe)) {
                Close(AConnection);
                return;
            }
            const ssize_t moved = ::splice(AFlow.From->Fd, nullptr, AFlow.Pipe.Write, nullptr, PipeCapacity,
                                           SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
            if (moved > 0) {
                AFlow.InPipe = static_cast<std::size_t>(moved);
                continue;
            }
            FPipes.GiveBack(AFlow.Pipe);
            if (moved < 0 && errno == EAGAIN)
                return;
            if (moved < 0) {
                Close(AConnection);
                return;
            }
            AFlow.Ended = true;
            ::shutdown(AFlow.To->Fd, SHUT_WR);
            if (AConnection.Up.Ended && AConnection.Down.Ended)
                Close(AConnection);
            return;
        }
    }

    void Close(TConnection& AConnection)
    {
        if (AConnection.Dead)
            return;
        AConnection.Dead = true;
        for (TFlow* flow : {&AConnection.Up, &AConnection.Down}) {
            // A flow waiting in the list RunReady is going through is skipped there as dead.
            if (const auto queued = std::find(FReady.begin(), FReady.end(), flow); queued != FReady.end())
                FReady.erase(queued);
            if (flow->Pipe.Read < 0)
                continue;
            if (flow->InPipe == 0)
                FPipes.GiveBack(flow->Pipe);
            else
                TPipePool::Close(flow->Pipe);
        }
        ::close(AConnection.Client.Fd);
        if (AConnection.Target.Fd >= 0)
            ::close(AConnection.Target.Fd);
        FDead.push_back(&AConnection);
    }

    int FListener;
    int FEpoll;
    TPipePool FPipes;
    std::array<std::uint8_t, MessageBufferSize> FMessage{};
    std::vector<TConnection*> FDead;
    std::vector<TFlow*> FReady;
};

int Listen(const sockaddr_in& AAddress)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&AAddress), sizeof AAddress) != 0 ||
        ::listen(fd, ListenBacklog) != 0) {
        std::perror("reference_relay: listen");
        std::exit(1);
    }
    return fd;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: reference_relay ADDRESS PORT\n");
        return 2;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (::inet_pton(AF_INET, argv[1], &address.sin_addr) != 1) {
        std::fprintf(stderr, "reference_relay: not an IPv4 address: %s\n", argv[1]);
        return 2;
    }
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(argv[2])));

    // A peer that has gone makes writes fail with EPIPE instead of ending the process.
    ::signal(SIGPIPE, SIG_IGN);
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    // Every listener is bound before any thread serves, so the kernel spreads clients over all.
    std::vector<int> listeners;
    for (unsigned i = 0; i < threads; ++i)
        listeners.push_back(Listen(address));
    std::vector<std::thread> workers;
    for (const int listener : listeners)
        workers.emplace_back([listener] { TWorker(listener).Run(); });
    for (std::thread& worker : workers)
        worker.join();
    return 0;
}
