/*
 * Links to a register over TCP with a time limit on each step. Open parses a numeric address,
 * makes a non-blocking socket, waits for the connect and hands the socket to a new TKassorTcpLink.
 * Exchange encodes a request frame, sends all of its bytes and feeds the bytes it receives into
 * the link's decoder until an answer with the request's sequence arrives. Sending and receiving
 * share one deadline. Failures become codes: lrBadSettings, lrCannotConnect, lrNoAnswer, lrBroken
 * or lrBadAnswer, each with its own text.
 */
#include "setup/KassorTcpLink.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include <fmt/format.h>

#include "platform/Clock.h"

namespace {

// Closes the descriptor unless released.
class TSocketGuard {
public:
    // A negative value means there is nothing to close. Release hands the socket to the link, so
    // every early return in Open closes it.
    explicit TSocketGuard(int ASocket) : FSocket(ASocket) {}
    ~TSocketGuard()
    {
        if (FSocket >= 0)
            ::close(FSocket);
    }
    TSocketGuard(const TSocketGuard&) = delete;
    TSocketGuard& operator=(const TSocketGuard&) = delete;
    int Get() const { return FSocket; }
    int Release() { return std::exchange(FSocket, -1); }

private:
    int FSocket;
};

enum class TWait { Ready, TimedOut, Failed };

// Waits for AEvents until the deadline on the platform clock. poll() itself measures the wait;
// the clock only says how much of it is left.
TWait WaitFor(int ASocket, short AEvents, std::uint64_t ADeadlineMs)
{
    // The remaining time is worked out again on each pass, so a poll interrupted by a signal
    // restarts without stretching the overall deadline.
    for (;;) {
        const auto now = platform::Clock().NowMs();
        if (now >= ADeadlineMs)
            return TWait::TimedOut;
        pollfd pfd{ASocket, AEvents, 0};
        // The wait is capped at 2^30 ms so the cast to int cannot overflow. A deadline 5000 ms
        // away gives poll a 5000 ms wait.
        const int rc = ::poll(&pfd, 1, static_cast<int>(std::min<std::uint64_t>(ADeadlineMs - now, 1u << 30)));
        // Any ready event counts as Ready, error and hang-up events included. Callers then find
        // the actual state through getsockopt or recv.
        if (rc > 0)
            return TWait::Ready;
        if (rc == 0)
            return TWait::TimedOut;
        if (errno != EINTR)
            return TWait::Failed;
    }
}

TLinkAnswer Failure(std::int32_t ACode, std::string ADescription)
{
    TLinkAnswer answer;
    answer.Code = ACode;
    answer.Description = std::move(ADescription);
    return answer;
}

TLinkAnswer NoAnswer()
{
    return Failure(lrNoAnswer, "Нет связи: ККТ не отвечает");
}

TLinkAnswer Broken()
{
    return Failure(lrBroken, "Нет связи: соединение разорвано");
}

} // namespace

TKassorTcpLink::TOpenResult TKassorTcpLink::Open(const std::string& AAddress, std::int32_t APort, std::uint32_t ATimeoutMs)
{
    TOpenResult result;
    // The lambda moves result out; it is used only in return statements, so result is never
    // touched afterwards.
    auto fail = [&](std::int32_t ACode, std::string ADescription) {
        result.Code = ACode;
        result.Description = std::move(ADescription);
        return std::move(result);
    };
    // The port is checked before any socket exists, so bad settings cost no system call.
    if (APort < 1 || APort > 65535)
        return fail(lrBadSettings, fmt::format("Неверные параметры связи: TCP порт {}", APort));

    // sockaddr_storage can hold either family, and v4 and v6 share its bytes. IPv4 is tried first,
    // and host names match neither family and are rejected.
    sockaddr_storage storage{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (::inet_pton(AF_INET, AAddress.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<std::uint16_t>(APort));
        length = sizeof(sockaddr_in);
    } else if (::inet_pton(AF_INET6, AAddress.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(APort));
        length = sizeof(sockaddr_in6);
    } else {
        return fail(lrBadSettings, fmt::format("Неверные параметры связи: IP адрес \"{}\"", AAddress));
    }

    const auto cannotConnect = [&](const char* AReason) {
        return fail(lrCannotConnect,
                    fmt::format("Нет связи: не удалось подключиться к {}:{} ({})", AAddress, APort, AReason));
    };
    // The socket is non-blocking so that connect can be bounded by the deadline instead of the
    // system's own timeout.
    TSocketGuard socket(::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.Get() < 0)
        return cannotConnect(std::strerror(errno));

    const auto deadline = platform::Clock().NowMs() + ATimeoutMs;
    // For a non-blocking socket EINPROGRESS is the normal reply; other errors fail at once.
    if (::connect(socket.Get(), reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        if (errno != EINPROGRESS)
            return cannotConnect(std::strerror(errno));
        // POLLOUT signals that the connect finished, whether it worked or not; SO_ERROR tells
        // which.
        const auto wait = WaitFor(socket.Get(), POLLOUT, deadline);
        if (wait == TWait::TimedOut)
            return cannotConnect("время ожидания истекло");
        int error = 0;
        socklen_t size = sizeof(error);
        // When the wait itself failed, errno still holds poll's error, and that error is what gets
        // reported.
        if (wait == TWait::Failed || ::getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            return cannotConnect(std::strerror(errno));
        if (error != 0)
            return cannotConnect(std::strerror(error));
    }
    // TCP_NODELAY sends small frames at once without Nagle delay. Its result is ignored because
    // the link works either way.
    const int on = 1;
    ::setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    result.Link = std::make_unique<TKassorTcpLink>(socket.Release());
    return result;
}

TKassorTcpLink::TKassorTcpLink(int ASocket) : FSocket(ASocket)
{
}

TKassorTcpLink::~TKassorTcpLink()
{
    ::close(FSocket);
}

TLinkAnswer TKassorTcpLink::Exchange(const kktlink::TFrame& ARequest, std::uint32_t ATimeoutMs)
{
    // A single deadline covers sending and receiving: with ATimeoutMs 1000 the whole exchange ends
    // within about one second.
    const auto deadline = platform::Clock().NowMs() + ATimeoutMs;
    const auto bytes = kktlink::EncodeFrame(ARequest);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error, which ends at Broken, instead of a
        // SIGPIPE.
        const auto rc = ::send(FSocket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (rc > 0) {
            sent += static_cast<std::size_t>(rc);
            continue;
        }
        if (rc < 0 && errno == EINTR)
            continue;
        // A full send buffer is waited out. A failed wait falls through to Broken.
        if (rc < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto wait = WaitFor(FSocket, POLLOUT, deadline);
            if (wait == TWait::TimedOut)
                return NoAnswer();
            if (wait == TWait::Ready)
                continue;
        }
        return Broken();
    }

    std::uint8_t buffer[2048];
    for (;;) {
        // Frames already buffered from earlier reads are drained before reading more. Frames of
        // another kind or sequence, such as a late answer to an earlier attempt, are dropped.
        while (auto frame = FDecoder.Next()) {
            if (frame->Kind == kktlink::KindAnswer && frame->Sequence == ARequest.Sequence) {
                // The sequence matches but the command does not, so the answer belongs to no
                // request that was sent.
                if (frame->Command != ARequest.Command)
                    return Failure(lrBadAnswer, "Неверный ответ ККТ");
                TLinkAnswer answer;
                answer.Frame = std::move(*frame);
                return answer;
            }
        }
        const auto wait = WaitFor(FSocket, POLLIN, deadline);
        if (wait == TWait::TimedOut)
            return NoAnswer();
        if (wait == TWait::Failed)
            return Broken();
        const auto rc = ::recv(FSocket, buffer, sizeof(buffer), 0);
        // A read of 0 bytes is the peer closing the link. EINTR and EAGAIN after a spurious
        // wake-up go round the loop again.
        if (rc > 0)
            FDecoder.Feed(buffer, static_cast<std::size_t>(rc));
        else if (rc == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            return Broken();
    }
}
