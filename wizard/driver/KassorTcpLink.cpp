/*
 * Connects a non-blocking TCP socket to a numeric address within a time limit and wraps it in a
 * stream link. Settings are checked before any socket exists, and every failure returns a
 * TLinkOpenResult carrying a code and a description rather than throwing; only success fills Link.
 */
#include "driver/KassorTcpLink.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <utility>

#include <fmt/format.h>

#include "driver/KassorStreamLink.h"
#include "platform/Clock.h"

TLinkOpenResult OpenKassorTcpLink(const std::string& AAddress, std::int32_t APort, std::uint32_t ATimeoutMs)
{
    TLinkOpenResult result;
    // Each early exit sets the code and description on the one result and moves it out; no path
    // touches result afterwards.
    auto fail = [&](std::int32_t ACode, std::string ADescription) {
        result.Code = ACode;
        result.Description = std::move(ADescription);
        return std::move(result);
    };
    if (APort < 1 || APort > 65535)
        return fail(lrBadSettings, fmt::format("Неверные параметры связи: TCP порт {}", APort));

    sockaddr_storage storage{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    // IPv4 is tried first, then IPv6; a host name matches neither and is rejected, so no name
    // lookup happens. Both views share the zeroed storage, and length tells connect which family
    // was written.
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
    platform::TFileDescriptor socket(::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.IsValid())
        return cannotConnect(std::strerror(errno));

    // The deadline is fixed before connect so the whole attempt fits in ATimeoutMs; e.g. a 3000 ms
    // limit read at 10000 gives 13000.
    const auto deadline = platform::Clock().NowMs() + ATimeoutMs;
    if (::connect(socket.Get(), reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        if (errno != EINPROGRESS)
            return cannotConnect(std::strerror(errno));
        // Writability ends the attempt either way; SO_ERROR then separates success (0) from the
        // reason it failed.
        const auto wait = WaitForDescriptor(socket.Get(), POLLOUT, deadline);
        if (wait == TDescriptorWait::dwTimedOut)
            return cannotConnect("время ожидания истекло");
        int error = 0;
        socklen_t size = sizeof(error);
        if (wait == TDescriptorWait::dwFailed || ::getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            return cannotConnect(std::strerror(errno));
        if (error != 0)
            return cannotConnect(std::strerror(error));
    }
    // Nagle's delay is switched off for small request frames; a failure to set it is ignored.
    const int on = 1;
    ::setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    result.Link = std::make_unique<TKassorStreamLink>(std::move(socket), true);
    return result;
}
