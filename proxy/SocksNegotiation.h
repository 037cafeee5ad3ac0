#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Utils.Bin.h"

// The SOCKS5 messages a client sends before relaying starts, read from the bytes received so far.
// Each parser looks at the front of the bytes it is given: it answers nothing while the message
// there is incomplete, and otherwise says how long the message is and what it asks for. Bytes
// after the message are not looked at.

inline constexpr std::uint8_t SocksVersion = 0x05;
inline constexpr std::uint8_t SocksMethodNoAuth = 0x00;
inline constexpr std::uint8_t SocksMethodNone = 0xFF;
inline constexpr std::uint8_t SocksCmdConnect = 0x01;
inline constexpr std::uint8_t SocksAtypIPv4 = 0x01;
inline constexpr std::uint8_t SocksAtypDomain = 0x03;

// Reply codes of the request.
inline constexpr std::uint8_t SocksReplySucceeded = 0x00;
inline constexpr std::uint8_t SocksReplyNotAllowed = 0x02;
inline constexpr std::uint8_t SocksReplyHostUnreachable = 0x04;
inline constexpr std::uint8_t SocksReplyCmdNotSupported = 0x07;
inline constexpr std::uint8_t SocksReplyAtypNotSupported = 0x08;

// Method selection: VER, NMETHODS, METHODS. Any VER is accepted.
struct TSocksGreeting {
    std::size_t Length = 0;
    // SocksMethodNoAuth when offered, otherwise SocksMethodNone.
    std::uint8_t Method = SocksMethodNone;
};

std::optional<TSocksGreeting> ParseSocksGreeting(std::span<const std::uint8_t> AData);

// The longest name a CONNECT may carry, as the lookup will be given it.
inline constexpr std::size_t SocksMaxHostNameLength = 255;

// Whether AName can be looked up as it stands: 1 to SocksMaxHostNameLength bytes of labels
// separated by dots (none of them empty; one dot may end the name), made of ASCII letters,
// digits, '-', '_' and non-ASCII bytes (a name in a national code page or in UTF-8). A zero byte,
// a control character, a blank or other punctuation makes it no host name: the C string given to
// a resolver or an address parser would mean another host, or nothing at all.
bool IsSocksHostName(std::string_view AName);

// Request: VER, CMD, RSV, ATYP, DST.ADDR, DST.PORT. Any VER is accepted.
struct TSocksRequest {
    // The bytes that make up the message. With an unknown ATYP its length cannot be known, so
    // the message is the four header bytes.
    std::size_t Length = 0;
    // SocksReplySucceeded, or the refusal: an unknown ATYP gives SocksReplyAtypNotSupported
    // (whatever CMD says), a known ATYP with a CMD other than CONNECT SocksReplyCmdNotSupported,
    // a CONNECT to a name that is no host name (IsSocksHostName) SocksReplyHostUnreachable.
    std::uint8_t Code = SocksReplySucceeded;
    std::uint8_t AddressType = 0;
    // ATYP 1: "a.b.c.d"; ATYP 3: the name's bytes as sent. Empty for a refusal.
    std::string Host;
    // ATYP 1: the address's bytes in the order sent.
    std::array<std::uint8_t, 4> Address{};
    std::uint16_t Port = 0;
};

std::optional<TSocksRequest> ParseSocksRequest(std::span<const std::uint8_t> AData);

// 05 AMethod.
TBytes SocksMethodReply(std::uint8_t AMethod);
// The two bytes 05 ACode that refuse a request or report a failed connection.
TBytes SocksShortReply(std::uint8_t ACode);
// 05 00 00 01, the address in dotted order, the port big-endian.
TBytes SocksSuccessReply(const std::array<std::uint8_t, 4>& AAddress, std::uint16_t APort);
