/*
 * Fixes the loopback target once in the constructor, so each Send is one sendto that succeeds only
 * if the whole payload went out.
 */
#include "DatagramSender.h"

#include <stdexcept>

#include <arpa/inet.h>
#include <sys/socket.h>

TDatagramSender::TDatagramSender(std::uint16_t APort) : FSocket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
{
    if (!FSocket.IsValid())
        throw std::runtime_error("no UDP socket");
    FTarget.sin_family = AF_INET;
    FTarget.sin_port = htons(APort);
    FTarget.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
}

bool TDatagramSender::Send(const std::string& APayload)
{
    const auto sent = ::sendto(FSocket.Get(), APayload.data(), APayload.size(), 0,
                               reinterpret_cast<const sockaddr*>(&FTarget), sizeof(FTarget));
    // A short write and a failure (-1) both differ from the payload size, so either gives false.
    return sent == static_cast<ssize_t>(APayload.size());
}
