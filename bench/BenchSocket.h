#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/FileDescriptor.h"

namespace bench {

using platform::TFileDescriptor;

// An IPv4 address (dotted text) and a TCP port.
struct TEndpoint {
    std::string Host;
    std::uint16_t Port = 0;

    std::string Text() const;
};

// "host:port"; raises EBenchError when the text is not one.
TEndpoint ParseEndpoint(const std::string& AText);

// A listening TCP socket on 127.0.0.1 with a port chosen by the system.
TFileDescriptor ListenLoopback();
std::uint16_t LocalPort(int AFd);

// A connected TCP socket. Sends, receives and the connect itself give up after ATimeoutMs, so that
// a stalled peer ends a measurement with an error instead of hanging it.
TFileDescriptor ConnectTo(const TEndpoint& AEndpoint, bool ANoDelay, int ATimeoutMs);

// Raise EBenchError on any error, time-out or early end of the stream.
void SendAll(int AFd, const void* AData, std::size_t ASize);
void RecvExact(int AFd, void* AData, std::size_t ASize);

// Raises the soft limit of open descriptors to the hard limit.
void RaiseDescriptorLimit();

// The errno text, prefixed with what was being done.
[[noreturn]] void RaiseSystemError(const std::string& AWhat);

} // namespace bench
