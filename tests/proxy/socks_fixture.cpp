/*
 * Implements the relay-test fixture on plain POSIX sockets. Helpers build SOCKS5 request bytes and
 * filler data. TSocket wraps one descriptor with reads bounded by HangGuard. TTarget runs an
 * accept thread that starts a handler thread per connection, and TLogCapture collects the event
 * bus's log channels under a mutex and condition variable. OpenRelay chains these, handing back a
 * client that is already relaying.
 */
#include "socks_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

#include "untLogger.h"

namespace sockstest {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero so poll never gets a negative timeout, which would mean waiting forever; a
// passed deadline makes poll return at once.
int RemainingMs(Clock::time_point ADeadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(ADeadline - Clock::now());
    return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

// Fills a sockaddr for an IPv4 or IPv6 text address.
socklen_t MakeAddress(const std::string& AHost, std::uint16_t APort, sockaddr_storage& AOut)
{
    // IPv4 is tried before IPv6. Zeroing keeps unused fields such as the IPv6 scope id at zero,
    // and the returned length tells bind or connect which family was filled.
    std::memset(&AOut, 0, sizeof(AOut));
    auto* v4 = reinterpret_cast<sockaddr_in*>(&AOut);
    if (inet_pton(AF_INET, AHost.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(APort);
        return sizeof(sockaddr_in);
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&AOut);
    if (inet_pton(AF_INET6, AHost.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(APort);
        return sizeof(sockaddr_in6);
    }
    throw std::runtime_error("not an address: " + AHost);
}

std::uint16_t PortOf(const sockaddr_storage& AAddress)
{
    if (AAddress.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&AAddress)->sin_port);
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&AAddress)->sin6_port);
}

} // namespace

TBytes Bytes(std::initializer_list<int> AValues)
{
    TBytes bytes;
    for (const int v : AValues)
        bytes.push_back(static_cast<std::uint8_t>(v));
    return bytes;
}

TBytes Bytes(const std::string& AText)
{
    return TBytes(AText.begin(), AText.end());
}

TBytes operator+(TBytes A, const TBytes& B)
{
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

TBytes Pattern(std::size_t ASize, std::uint32_t ASeed)
{
    // A fixed seed gives the same bytes in every run; each byte keeps only the low 8 bits of one
    // 32-bit draw.
    std::mt19937 random(ASeed);
    TBytes bytes(ASize);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

std::uint64_t Digest(const TBytes& AData)
{
    // The standard 64-bit FNV-1a offset basis and prime: each byte is XORed in, then the hash is
    // multiplied, wrapping modulo 2^64.
    constexpr std::uint64_t FnvOffset = 14695981039346656037ull;
    constexpr std::uint64_t FnvPrime = 1099511628211ull;
    std::uint64_t hash = FnvOffset;
    for (const std::uint8_t b : AData)
        hash = (hash ^ b) * FnvPrime;
    return hash;
}

TBytes GreetingNoAuth()
{
    // SOCKS version 5, one method offered, method 0 meaning no authentication.
    return Bytes({0x05, 0x01, 0x00});
}

TBytes ConnectIPv4(std::uint8_t A, std::uint8_t B, std::uint8_t C, std::uint8_t D, std::uint16_t APort)
{
    // Version 5, command 1 (CONNECT), reserved 0, address type 1 (IPv4), four address bytes, then
    // the port high byte first; port 443 ends in 0x01, 0xBB.
    return Bytes({0x05, 0x01, 0x00, 0x01, A, B, C, D, APort >> 8, APort & 0xFF});
}

TBytes ConnectName(const std::string& AName, std::uint16_t APort)
{
    // Address type 3 puts a one-byte length before the name, so "localhost" is sent as 9 followed
    // by its nine bytes.
    return Bytes({0x05, 0x01, 0x00, 0x03, static_cast<int>(AName.size())}) + Bytes(AName) +
           Bytes({APort >> 8, APort & 0xFF});
}

TBytes SuccessReplyPrefix()
{
    // Version 5, reply 0 (succeeded), reserved, address type IPv4; the six address and port bytes
    // after it vary, so callers read them separately.
    return Bytes({0x05, 0x00, 0x00, 0x01});
}

TSocket TSocket::Connect(std::uint16_t APort, const std::string& AHost, const std::string& ALocalAddress)
{
    sockaddr_storage address{};
    const socklen_t length = MakeAddress(AHost, APort, address);
    TSocket socket(::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.Valid())
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    // Binding first picks the source address, so a test can appear as a client from a chosen
    // network; port 0 lets the system choose.
    if (!ALocalAddress.empty()) {
        sockaddr_storage local{};
        const socklen_t localLength = MakeAddress(ALocalAddress, 0, local);
        if (::bind(socket.FFd.Get(), reinterpret_cast<sockaddr*>(&local), localLength) != 0)
            throw std::runtime_error(std::string("bind: ") + std::strerror(errno));
    }
    const int one = 1;
    ::setsockopt(socket.FFd.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    if (::connect(socket.FFd.Get(), reinterpret_cast<sockaddr*>(&address), length) != 0)
        throw std::runtime_error(std::string("connect: ") + std::strerror(errno));
    return socket;
}

void TSocket::Send(const TBytes& AData) const
{
    std::size_t sent = 0;
    while (sent < AData.size()) {
        // MSG_NOSIGNAL turns writing to a closed peer into an EPIPE exception instead of a SIGPIPE
        // that ends the process; the loop covers partial sends.
        const ssize_t n = ::send(FFd.Get(), AData.data() + sent, AData.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::runtime_error(std::string("send: ") + std::strerror(errno));
        sent += static_cast<std::size_t>(n);
    }
}

TBytes TSocket::Receive(std::size_t ACount) const
{
    // One deadline covers the whole call rather than each read, so a trickle of bytes cannot
    // stretch it past HangGuard.
    const auto deadline = Clock::now() + HangGuard;
    TBytes data(ACount);
    std::size_t got = 0;
    while (got < ACount) {
        pollfd p{FFd.Get(), POLLIN, 0};
        if (::poll(&p, 1, RemainingMs(deadline)) <= 0)
            break;
        const ssize_t n = ::recv(FFd.Get(), data.data() + got, ACount - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    // A short result, such as 3 of 10 bytes, is how a caller sees a close or a timeout.
    data.resize(got);
    return data;
}

TBytes TSocket::ReceiveAll() const
{
    const auto deadline = Clock::now() + HangGuard;
    TBytes data;
    std::vector<std::uint8_t> chunk(64 * 1024);
    for (;;) {
        pollfd p{FFd.Get(), POLLIN, 0};
        if (::poll(&p, 1, RemainingMs(deadline)) <= 0) {
            ADD_FAILURE() << "no end of stream in time";
            break;
        }
        const ssize_t n = ::recv(FFd.Get(), chunk.data(), chunk.size(), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data.insert(data.end(), chunk.begin(), chunk.begin() + n);
    }
    return data;
}

bool TSocket::Quiet(std::chrono::milliseconds AWait) const
{
    pollfd p{FFd.Get(), POLLIN, 0};
    // Only a poll result of 0 means nothing became readable in time; end of stream also wakes
    // poll, so it counts as not quiet.
    return ::poll(&p, 1, static_cast<int>(AWait.count())) == 0;
}

bool TSocket::AtEof() const
{
    pollfd p{FFd.Get(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(HangGuard).count())) <= 0)
        return false;
    std::uint8_t byte;
    const ssize_t n = ::recv(FFd.Get(), &byte, 1, 0);
    // A data byte means the peer is still sending, so the result is false; a reset counts as
    // closed just like an orderly end of stream.
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

void TSocket::ShutdownSend() const
{
    ::shutdown(FFd.Get(), SHUT_WR);
}

void TSocket::Close()
{
    FFd.Close();
}

std::uint16_t TSocket::LocalPort() const
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    ::getsockname(FFd.Get(), reinterpret_cast<sockaddr*>(&address), &length);
    return PortOf(address);
}

std::uint16_t TSocket::PeerPort() const
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    ::getpeername(FFd.Get(), reinterpret_cast<sockaddr*>(&address), &length);
    return PortOf(address);
}

TTarget::TTarget(TServe AServe, const std::string& AAddress) : FServe(std::move(AServe))
{
    sockaddr_storage address{};
    const socklen_t length = MakeAddress(AAddress, 0, address);
    // Port 0 lets the system choose; getsockname reads back the port actually bound, which Port()
    // reports.
    FListener = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FListener < 0 || ::bind(FListener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(FListener, 64) != 0)
        throw std::runtime_error(std::string("target: ") + std::strerror(errno));
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof(bound);
    ::getsockname(FListener, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    FPort = PortOf(bound);
    FAcceptThread = std::thread([this] { AcceptLoop(); });
}

TTarget::~TTarget()
{
    {
        std::lock_guard lock(FLock);
        // FStopping is set and the accept thread joined before the listener closes, so AcceptLoop
        // never polls a closed descriptor and FThreads stops growing before it is walked.
        FStopping = true;
    }
    FAcceptThread.join();
    ::close(FListener);
    {
        std::lock_guard lock(FLock);
        // Shutdown rather than close wakes handlers blocked in recv with end of stream, while each
        // handler still closes its own socket.
        for (const int fd : FConnections)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& thread : FThreads)
        thread.join();
}

void TTarget::AcceptLoop()
{
    for (;;) {
        {
            std::lock_guard lock(FLock);
            if (FStopping)
                return;
        }
        pollfd p{FListener, POLLIN, 0};
        // A 20 ms poll keeps the loop rechecking FStopping, so the destructor's join waits at most
        // about that long.
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int fd = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Held while both lists grow, because handler threads erase from FConnections under the
        // same lock.
        std::lock_guard lock(FLock);
        FConnections.push_back(fd);
        FThreads.emplace_back([this, fd] {
            TSocket connection(fd);
            FServe(connection);
            // Removed under the lock before closing, so the destructor never shuts down a
            // descriptor number this handler has already given back.
            std::lock_guard threadLock(FLock);
            std::erase(FConnections, fd);
            connection.Close();
        });
    }
}

TTarget::TServe TTarget::Echo()
{
    return [](TSocket& AConnection) {
        std::vector<std::uint8_t> buffer(64 * 1024);
        for (;;) {
            // Reads the raw descriptor instead of Receive, so each chunk is echoed as soon as it
            // arrives with no HangGuard limit; end of stream or an error ends the handler.
            const ssize_t n = ::recv(AConnection.Fd(), buffer.data(), buffer.size(), 0);
            if (n <= 0)
                return;
            AConnection.Send(TBytes(buffer.begin(), buffer.begin() + n));
        }
    };
}

TTarget::TServe TTarget::Sink(std::shared_ptr<TBytes> AReceived, std::function<void()> ADone)
{
    return [AReceived, ADone](TSocket& AConnection) {
        std::vector<std::uint8_t> buffer(64 * 1024);
        for (;;) {
            const ssize_t n = ::recv(AConnection.Fd(), buffer.data(), buffer.size(), 0);
            if (n <= 0)
                break;
            // The buffer is shared through shared_ptr so the test still holds it after the handler
            // ends; ADone tells the test everything up to end of stream is in.
            AReceived->insert(AReceived->end(), buffer.begin(), buffer.begin() + n);
        }
        ADone();
    };
}

TTarget::TServe TTarget::SendAndClose(TBytes AData)
{
    return [AData](TSocket& AConnection) { AConnection.Send(AData); };
}

TLogCapture::TLogCapture()
{
    // Each message is appended under FLock and all waiters are woken to recheck their condition;
    // the subscriptions last as long as this object.
    FLogSubscription = GlobalEventBus().Subscribe(LogChannel, [this](const std::string& AMsg) {
        std::lock_guard lock(FLock);
        FLog.push_back(AMsg);
        FChanged.notify_all();
    });
    FLogExSubscription = GlobalEventBus().Subscribe(LogExChannel, [this](const std::string& AMsg) {
        std::lock_guard lock(FLock);
        FLogEx.push_back(AMsg);
        FChanged.notify_all();
    });
}

std::vector<std::string> TLogCapture::Log()
{
    std::lock_guard lock(FLock);
    return FLog;
}

std::vector<std::string> TLogCapture::LogEx()
{
    std::lock_guard lock(FLock);
    return FLogEx;
}

bool TLogCapture::WaitLog(const std::string& AText, int ACount)
{
    return WaitFor([&] { return std::count(FLog.begin(), FLog.end(), AText) >= ACount; });
}

bool TLogCapture::WaitLogEx(const std::string& AText, int ACount)
{
    return WaitFor([&] { return std::count(FLogEx.begin(), FLogEx.end(), AText) >= ACount; });
}

bool TLogCapture::WaitLogPrefix(const std::string& APrefix, int ACount)
{
    return WaitFor([&] {
        return std::count_if(FLog.begin(), FLog.end(),
                             [&](const std::string& ALine) { return ALine.starts_with(APrefix); }) >= ACount;
    });
}

int TLogCapture::CountLog(const std::string& AText)
{
    std::lock_guard lock(FLock);
    return static_cast<int>(std::count(FLog.begin(), FLog.end(), AText));
}

void TLogCapture::Clear()
{
    std::lock_guard lock(FLock);
    FLog.clear();
    FLogEx.clear();
}

bool TLogCapture::WaitFor(const std::function<bool()>& ACondition)
{
    std::unique_lock lock(FLock);
    // The predicate overload checks before waiting, so an already met condition returns true at
    // once; at HangGuard it returns the predicate's last value.
    return FChanged.wait_for(lock, HangGuard, ACondition);
}

TSocket OpenRelay(std::uint16_t ARelayPort, std::uint16_t ATargetPort)
{
    TSocket client = TSocket::Connect(ARelayPort);
    client.Send(GreetingNoAuth() + ConnectIPv4(127, 0, 0, 1, ATargetPort));
    // Two bytes of method choice, then the ten-byte CONNECT reply; the prefix compares at most
    // four bytes, so a short reply fails the check instead of reading past the end.
    EXPECT_EQ(client.Receive(2), Bytes({0x05, 0x00}));
    const TBytes reply = client.Receive(10);
    EXPECT_EQ(TBytes(reply.begin(), reply.begin() + std::min<std::ptrdiff_t>(4, std::ssize(reply))),
              SuccessReplyPrefix());
    EXPECT_EQ(reply.size(), 10u);
    return client;
}

} // namespace sockstest
