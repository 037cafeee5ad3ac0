/*
 * Reads the SOCKS5 greeting and request from the front of the bytes received so far and builds the
 * replies sent back. Each parser returns nullopt until the whole message is there, then gives its
 * length so the caller can drop exactly those bytes. Refusals come back as a request with a reply
 * code rather than as nullopt.
 */
#include "SocksNegotiation.h"

#include <algorithm>

#include "Utils.IP.h"

namespace {

constexpr std::size_t RequestHeaderLength = 4; // VER CMD RSV ATYP
constexpr std::size_t PortLength = 2;

bool IsHostNameByte(unsigned char AByte)
{
    constexpr unsigned char FirstNonAscii = 0x80;
    return (AByte >= '0' && AByte <= '9') || (AByte >= 'a' && AByte <= 'z') || (AByte >= 'A' && AByte <= 'Z') ||
           AByte == '-' || AByte == '_' || AByte >= FirstNonAscii;
}

} // namespace

bool IsSocksHostName(std::string_view AName)
{
    // The limit is checked before a final dot is dropped, so 255 bytes plus a dot is refused.
    if (AName.size() > SocksMaxHostNameLength)
        return false;
    // Only one final dot is dropped: "a.." becomes "a.", whose empty last label fails below.
    if (AName.ends_with('.'))
        AName.remove_suffix(1);
    std::size_t labelLength = 0;
    for (const char c : AName) {
        if (c == '.') {
            // A leading dot or two dots in a row make an empty label.
            if (labelLength == 0)
                return false;
            labelLength = 0;
        } else if (IsHostNameByte(static_cast<unsigned char>(c))) {
            ++labelLength;
        } else {
            return false;
        }
    }
    // An empty name, or one that was only ".", ends with no label and is refused.
    return labelLength != 0;
}

std::optional<TSocksGreeting> ParseSocksGreeting(std::span<const std::uint8_t> AData)
{
    if (AData.size() < 2)
        return std::nullopt;
    // AData[1] is at most 255, so the sum cannot overflow; for example, 05 02 00 02 gives length
    // 4.
    const std::size_t length = 2 + AData[1];
    if (AData.size() < length)
        return std::nullopt;
    const auto methods = AData.subspan(2, AData[1]);
    TSocksGreeting greeting;
    greeting.Length = length;
    if (std::find(methods.begin(), methods.end(), SocksMethodNoAuth) != methods.end())
        greeting.Method = SocksMethodNoAuth;
    return greeting;
}

std::optional<TSocksRequest> ParseSocksRequest(std::span<const std::uint8_t> AData)
{
    if (AData.size() < RequestHeaderLength)
        return std::nullopt;
    TSocksRequest request;
    request.AddressType = AData[3];

    std::size_t addressLength = 0;
    switch (request.AddressType) {
    case SocksAtypIPv4:
        addressLength = 4;
        break;
    case SocksAtypDomain:
        if (AData.size() < RequestHeaderLength + 1)
            return std::nullopt;
        // The length byte counts too: "example.com" (11) gives 12 here and 4 + 12 + 2 = 18 in all.
        addressLength = 1 + std::size_t{AData[RequestHeaderLength]};
        break;
    default:
        // The length of such a request is unknown; the command is judged first, as always.
        request.Length = RequestHeaderLength;
        request.Code = AData[1] != SocksCmdConnect ? SocksReplyCmdNotSupported : SocksReplyAtypNotSupported;
        return request;
    }

    request.Length = RequestHeaderLength + addressLength + PortLength;
    if (AData.size() < request.Length)
        return std::nullopt;
    // The whole message is in hand before CMD is judged, so Length is correct for a refused
    // command too.
    if (AData[1] != SocksCmdConnect) {
        request.Code = SocksReplyCmdNotSupported;
        return request;
    }

    const auto address = AData.subspan(RequestHeaderLength, addressLength);
    if (request.AddressType == SocksAtypIPv4) {
        std::copy(address.begin(), address.end(), request.Address.begin());
        request.Host = IPv4ToStr(request.Address);
    } else {
        // Skips the length byte.
        const std::string_view name(reinterpret_cast<const char*>(address.data()) + 1, address.size() - 1);
        if (!IsSocksHostName(name)) {
            request.Code = SocksReplyHostUnreachable;
            return request;
        }
        request.Host = name;
    }
    const std::size_t portAt = RequestHeaderLength + addressLength;
    // Big-endian: bytes 1F 90 give 8080.
    request.Port = static_cast<std::uint16_t>((AData[portAt] << 8) | AData[portAt + 1]);
    return request;
}

TBytes SocksMethodReply(std::uint8_t AMethod)
{
    return {SocksVersion, AMethod};
}

TBytes SocksShortReply(std::uint8_t ACode)
{
    return {SocksVersion, ACode};
}

TBytes SocksSuccessReply(const std::array<std::uint8_t, 4>& AAddress, std::uint16_t APort)
{
    return {SocksVersion,
            SocksReplySucceeded,
            0x00,
            SocksAtypIPv4,
            AAddress[0],
            AAddress[1],
            AAddress[2],
            AAddress[3],
            static_cast<std::uint8_t>(APort >> 8),
            static_cast<std::uint8_t>(APort & 0xFF)};
}
