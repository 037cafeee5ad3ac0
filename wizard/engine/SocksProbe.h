#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A register's first steps with its SOCKS5 relay, taken from this PC to see whether the relay
// would serve it: the greeting (no authentication, the only method a register offers) and a
// CONNECT to a host and port. Each probe has one time limit for all its steps together. The bytes
// sent and the answers' meaning are built and read apart from the sockets (SocksGreeting,
// ParseGreetingReply, SocksConnectRequest, ParseConnectReplyHead).
//
// Threading: every call has its own sockets and event loop; any thread, several at once.

// How a probe ended.
enum class TSocksOutcome : std::uint8_t {
    soOk,
    soRefused,     // nothing listens there (the connect was refused)
    soTimedOut,    // no connection or no answer within the limit
    soClosed,      // the relay closed the connection without answering
    soWrongAnswer, // the answer is not a SOCKS5 answer, or refuses our method
    soRejected,    // CONNECT answered with a failure code (ReplyCode)
    soNetwork,     // any other failure of the network; Reason says which
};

struct TSocksProbeResult {
    TSocksOutcome Outcome = TSocksOutcome::soNetwork;
    // The system's words for a network failure (soNetwork, soRefused); may be in any language.
    std::string Reason;
    // The relay's reply code for soRejected.
    std::uint8_t ReplyCode = 0;
    // From the first connect to the end of the probe.
    std::chrono::milliseconds Elapsed{0};
};

// The greeting to the relay at AAddress (IPv4 or IPv6 text) and APort, answered by a choice of
// "no authentication".
TSocksProbeResult ProbeSocksGreeting(const std::string& AAddress, std::uint16_t APort,
                                     std::chrono::milliseconds ALimit);

// The greeting, then a CONNECT to ATargetHost (a name or an IPv4 address) and ATargetPort through
// the relay at AAddress and APort: soOk once the relay reports the connection made.
TSocksProbeResult ProbeSocksConnect(const std::string& AAddress, std::uint16_t APort, const std::string& ATargetHost,
                                    std::uint16_t ATargetPort, std::chrono::milliseconds ALimit);

// Protocol bytes.
constexpr std::uint8_t SocksVersion = 5;
constexpr std::uint8_t SocksNoAuthentication = 0;
constexpr std::uint8_t SocksNoAcceptableMethod = 0xFF;
constexpr std::uint8_t SocksConnectCommand = 1;
constexpr std::uint8_t SocksAddressIPv4 = 1;
constexpr std::uint8_t SocksAddressDomain = 3;
constexpr std::uint8_t SocksAddressIPv6 = 4;
constexpr std::uint8_t SocksSucceeded = 0;
constexpr std::size_t SocksMaxDomainLength = 255;

// The greeting a register sends: version 5, one method, no authentication.
std::vector<std::uint8_t> SocksGreeting();

enum class TGreetingReply : std::uint8_t { grAccepted, grNoAcceptableMethod, grNotSocks5 };
TGreetingReply ParseGreetingReply(const std::array<std::uint8_t, 2>& AReply);

// A CONNECT request: an IPv4 address as four bytes, any other host as a name. Nothing when the
// host is empty or longer than a name can be.
std::optional<std::vector<std::uint8_t>> SocksConnectRequest(const std::string& AHost, std::uint16_t APort);

// The first five bytes of a CONNECT reply (version, code, reserved, address type, first address
// byte): the code and how many bytes of the reply follow them (the rest of the bound address and
// the port); nothing when it is no SOCKS5 reply.
struct TConnectReplyHead {
    std::uint8_t ReplyCode = 0;
    std::size_t RemainingBytes = 0;
};
std::optional<TConnectReplyHead> ParseConnectReplyHead(const std::array<std::uint8_t, 5>& AHead);
