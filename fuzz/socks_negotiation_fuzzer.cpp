// Input: the bytes a client sends before relaying starts, cut into segments. The first input byte
// picks the segment sizes; the rest is the stream. Taking the greeting and the request from the
// segments as they arrive must give the same messages as reading the whole stream at once, and
// no message may be reported before its last byte or reach past the bytes given.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "SocksNegotiation.h"

namespace {

void Require(bool ACondition)
{
    if (!ACondition)
        std::abort();
}

struct TTaken {
    std::optional<TSocksGreeting> Greeting;
    std::optional<TSocksRequest> Request;
    std::size_t Used = 0;
};

bool SameRequest(const TSocksRequest& A, const TSocksRequest& B)
{
    return A.Length == B.Length && A.Code == B.Code && A.AddressType == B.AddressType && A.Host == B.Host &&
           A.Port == B.Port;
}

void CheckGreeting(std::span<const std::uint8_t> AData, const TSocksGreeting& AGreeting)
{
    Require(AGreeting.Length <= AData.size());
    Require(AGreeting.Length == 2u + AData[1]);
    Require(AGreeting.Method == SocksMethodNoAuth || AGreeting.Method == SocksMethodNone);
    Require(!ParseSocksGreeting(AData.first(AGreeting.Length - 1)));
}

void CheckRequest(std::span<const std::uint8_t> AData, const TSocksRequest& ARequest)
{
    Require(ARequest.Length >= 4 && ARequest.Length <= AData.size());
    Require(!ParseSocksRequest(AData.first(ARequest.Length - 1)));
    const auto exact = ParseSocksRequest(AData.first(ARequest.Length));
    Require(exact && SameRequest(*exact, ARequest));
    if (ARequest.Code == SocksReplySucceeded) {
        Require(AData[1] == SocksCmdConnect);
        Require(ARequest.AddressType == SocksAtypIPv4 || ARequest.AddressType == SocksAtypDomain);
        // A name handed on is whole: nothing in it that a C string would end or a log line split at.
        Require(IsSocksHostName(ARequest.Host));
        Require(ARequest.Host.find('\0') == std::string::npos);
        if (ARequest.AddressType == SocksAtypDomain)
            Require(ARequest.Host.size() == AData[4]);
        const TBytes reply = SocksSuccessReply({1, 2, 3, 4}, ARequest.Port);
        Require(reply.size() == 10 && reply[8] * 256 + reply[9] == ARequest.Port);
    } else if (ARequest.Code == SocksReplyHostUnreachable) {
        Require(AData[1] == SocksCmdConnect && ARequest.AddressType == SocksAtypDomain);
        Require(!IsSocksHostName(std::string_view(reinterpret_cast<const char*>(AData.data()) + 5, AData[4])));
        Require(ARequest.Host.empty());
    } else {
        Require(ARequest.Code == SocksReplyCmdNotSupported || ARequest.Code == SocksReplyAtypNotSupported);
        Require(ARequest.Host.empty());
    }
}

// The way a connection reads: parse what has arrived after each segment.
TTaken TakeInSegments(std::span<const std::uint8_t> AStream, std::uint8_t ACut)
{
    TTaken taken;
    std::size_t arrived = 0;
    std::size_t segment = 1 + (ACut & 0x0F);
    while (arrived < AStream.size() && !taken.Request) {
        arrived = std::min(AStream.size(), arrived + segment);
        segment = 1 + ((segment * 7 + ACut) & 0x1F);
        const auto received = AStream.first(arrived);
        if (!taken.Greeting) {
            taken.Greeting = ParseSocksGreeting(received);
            if (!taken.Greeting)
                continue;
            taken.Used = taken.Greeting->Length;
            if (taken.Greeting->Method != SocksMethodNoAuth)
                break;
        }
        taken.Request = ParseSocksRequest(received.subspan(taken.Used));
    }
    return taken;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
    if (ASize == 0)
        return 0;
    const std::uint8_t cut = AData[0];
    const std::span<const std::uint8_t> stream(AData + 1, ASize - 1);

    const auto greeting = ParseSocksGreeting(stream);
    if (greeting)
        CheckGreeting(stream, *greeting);
    std::optional<TSocksRequest> request;
    if (greeting && greeting->Method == SocksMethodNoAuth) {
        const auto rest = stream.subspan(greeting->Length);
        request = ParseSocksRequest(rest);
        if (request)
            CheckRequest(rest, *request);
    }

    const TTaken taken = TakeInSegments(stream, cut);
    Require(taken.Greeting.has_value() == greeting.has_value());
    if (greeting)
        Require(taken.Greeting->Length == greeting->Length && taken.Greeting->Method == greeting->Method);
    Require(taken.Request.has_value() == request.has_value());
    if (request)
        Require(SameRequest(*taken.Request, *request));
    return 0;
}
