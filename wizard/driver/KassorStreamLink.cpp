/*
 * Exchanges protocol frames over a non-blocking socket or serial descriptor under one deadline per
 * exchange. Exchange fixes the deadline, Send writes the encoded request in pieces, and Receive
 * feeds read bytes to FDecoder until a frame answers the request. WaitForDescriptor does all
 * waiting, so sending and receiving share the one timeout.
 */
#include "driver/KassorStreamLink.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include "platform/Clock.h"

namespace {

TLinkAnswer NoAnswer()
{
    return TLinkAnswer::Failure(lrNoAnswer, "Нет связи: ККТ не отвечает");
}

TLinkAnswer Broken()
{
    return TLinkAnswer::Failure(lrBroken, "Нет связи: соединение разорвано");
}

} // namespace

TDescriptorWait WaitForDescriptor(int ADescriptor, short AEvents, std::uint64_t ADeadlineMs)
{
    // poll() itself measures the wait; the clock only says how much of it is left.
    for (;;) {
        const auto now = platform::Clock().NowMs();
        if (now >= ADeadlineMs)
            return TDescriptorWait::dwTimedOut;
        pollfd pfd{ADescriptor, AEvents, 0};
        // The cap of 2^30 ms keeps the conversion to int from overflowing; after EINTR the
        // remaining time is recomputed from the clock.
        const int rc = ::poll(&pfd, 1, static_cast<int>(std::min<std::uint64_t>(ADeadlineMs - now, 1u << 30)));
        if (rc > 0)
            return (pfd.revents & (POLLERR | POLLNVAL)) && !(pfd.revents & AEvents) ? TDescriptorWait::dwFailed
                                                                                    : TDescriptorWait::dwReady;
        if (rc == 0)
            return TDescriptorWait::dwTimedOut;
        if (errno != EINTR)
            return TDescriptorWait::dwFailed;
    }
}

TKassorStreamLink::TKassorStreamLink(platform::TFileDescriptor ADescriptor, bool AIsSocket)
    : FDescriptor(std::move(ADescriptor)), FIsSocket(AIsSocket)
{
}

TLinkAnswer TKassorStreamLink::Exchange(const kktlink::TFrame& ARequest, std::uint32_t ATimeoutMs)
{
    const auto deadline = platform::Clock().NowMs() + ATimeoutMs;
    if (auto failure = Send(ARequest, deadline))
        return std::move(*failure);
    return Receive(ARequest, deadline);
}

std::optional<TLinkAnswer> TKassorStreamLink::Send(const kktlink::TFrame& ARequest, std::uint64_t ADeadlineMs)
{
    const auto bytes = kktlink::EncodeFrame(ARequest);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE on a socket.
        const auto rc = FIsSocket ? ::send(FDescriptor.Get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL)
                                  : ::write(FDescriptor.Get(), bytes.data() + sent, bytes.size() - sent);
        if (rc > 0) {
            sent += static_cast<std::size_t>(rc);
            continue;
        }
        if (rc < 0 && errno == EINTR)
            continue;
        // Only a full descriptor is waited for; any other error, a zero write, or a failed wait
        // ends as Broken.
        if (rc < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto wait = WaitForDescriptor(FDescriptor.Get(), POLLOUT, ADeadlineMs);
            if (wait == TDescriptorWait::dwTimedOut)
                return NoAnswer();
            if (wait == TDescriptorWait::dwReady)
                continue;
        }
        return Broken();
    }
    return std::nullopt;
}

TLinkAnswer TKassorStreamLink::Receive(const kktlink::TFrame& ARequest, std::uint64_t ADeadlineMs)
{
    std::uint8_t buffer[2048];
    for (;;) {
        // Decoded frames are drained before reading again, since one read may carry several;
        // requests, and answers with another sequence such as older ones, are dropped.
        while (auto frame = FDecoder.Next()) {
            if (frame->Kind != kktlink::KindAnswer || frame->Sequence != ARequest.Sequence)
                continue;
            if (frame->Command != ARequest.Command)
                return TLinkAnswer::Failure(lrBadAnswer, "Неверный ответ ККТ");
            TLinkAnswer answer;
            answer.Frame = std::move(*frame);
            return answer;
        }
        const auto wait = WaitForDescriptor(FDescriptor.Get(), POLLIN, ADeadlineMs);
        if (wait == TDescriptorWait::dwTimedOut)
            return NoAnswer();
        if (wait == TDescriptorWait::dwFailed)
            return Broken();
        // A read of 0 means the other side closed; EINTR and EAGAIN loop back to wait again.
        const auto rc = ::read(FDescriptor.Get(), buffer, sizeof(buffer));
        if (rc > 0)
            FDecoder.Feed(buffer, static_cast<std::size_t>(rc));
        else if (rc == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            return Broken();
    }
}
