/*
 * Binds port zero on the given IPv4 address and reads back the port the kernel assigned; the
 * socket closes on return, so the port is free again for the caller.
 */
#include "FreePort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <stdexcept>

#include "platform/FileDescriptor.h"

std::uint16_t FreePort(TPortKind AKind, const std::string& AAddress)
{
    const int type = AKind == TPortKind::pkTcp ? SOCK_STREAM : SOCK_DGRAM;
    const platform::TFileDescriptor socket(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    socklen_t length = sizeof(address);
    // An address inet_pton cannot parse fails here as well, so a bad address throws instead of
    // returning a port.
    if (!socket.IsValid() || ::inet_pton(AF_INET, AAddress.c_str(), &address.sin_addr) != 1 ||
        ::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no free port on " + AAddress);
    return ntohs(address.sin_port);
}
