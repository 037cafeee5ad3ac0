/*
 * Runs SOCKS5 probes against a relay with standalone asio, one blocking step at a time. Each probe
 * makes one TProbeConnection whose deadline is the probe's start plus its limit. Every connect,
 * write and read starts an asynchronous operation and runs the connection's own io_context until
 * that operation's handler has run or the deadline has passed. ProbeSocksGreeting connects and
 * greets. ProbeSocksConnect builds its request before connecting, then greets, sends it and reads
 * the reply in three parts: two bytes, three more, then as many as the head announces. Timed
 * stamps each result with the time since the start.
 */
#include "engine/SocksProbe.h"

#include <asio.hpp>

#include "platform/IPv4Text.h"

namespace {

using TClock = std::chrono::steady_clock;
using asio::ip::tcp;

// Sizes of the reply's address and port fields, used to count what follows the five-byte head.
constexpr std::size_t IPv4Bytes = 4;
constexpr std::size_t IPv6Bytes = 16;
constexpr std::size_t PortBytes = 2;
// The version and the reply code that open every reply.
constexpr std::size_t ReplyCodeBytes = 2;
constexpr unsigned ByteBits = 8;
constexpr unsigned ByteMask = 0xFF;

// One connection to the relay, every step bounded by the probe's deadline: an operation still
// running at the deadline is cancelled by closing the socket.
class TProbeConnection {
public:
    explicit TProbeConnection(TClock::time_point ADeadline) : FDeadline(ADeadline) {}

    TSocksProbeResult Connect(const std::string& AAddress, std::uint16_t APort)
    {
        asio::error_code error;
        const auto address = asio::ip::make_address(AAddress, error);
        if (error)
            return Failure(TSocksOutcome::soNetwork, error);
        // The handler captures this, so Finish must not return while it is still pending; the same
        // holds for the caller's buffer in Write and Read.
        FSocket.async_connect(tcp::endpoint(address, APort), [this](const asio::error_code& AError) {
            FError = AError;
            FDone = true;
        });
        return Finish();
    }

    TSocksProbeResult Write(const std::vector<std::uint8_t>& ABytes)
    {
        asio::async_write(FSocket, asio::buffer(ABytes), [this](const asio::error_code& AError, std::size_t) {
            FError = AError;
            FDone = true;
        });
        return Finish();
    }

    TSocksProbeResult Read(std::uint8_t* ABytes, std::size_t ACount)
    {
        asio::async_read(FSocket, asio::buffer(ABytes, ACount), [this](const asio::error_code& AError, std::size_t) {
            FError = AError;
            FDone = true;
        });
        return Finish();
    }

private:
    // Runs the operation started last until it completes or the deadline passes.
    TSocksProbeResult Finish()
    {
        FDone = false;
        // A context that ran out of work stays stopped, and run_until would then return at once
        // without running the new operation.
        FIo.restart();
        // Returns when the handler has run and no work is left, or at the deadline, whichever
        // comes first.
        FIo.run_until(FDeadline);
        if (!FDone) {
            // Closing cancels the pending operation; its handler still runs, with an aborted
            // error, and run() drains it so that nothing refers to this connection or to the
            // caller's buffer once Finish returns.
            asio::error_code ignored;
            FSocket.close(ignored);
            FIo.restart();
            FIo.run();
            // A timeout has no system text, so Reason stays empty.
            return {TSocksOutcome::soTimedOut, {}, 0, {}};
        }
        if (!FError)
            return {TSocksOutcome::soOk, {}, 0, {}};
        // Refused means nothing listens; eof or reset means the relay hung up; every other error
        // is reported with its message as soNetwork.
        if (FError == asio::error::connection_refused)
            return Failure(TSocksOutcome::soRefused, FError);
        if (FError == asio::error::eof || FError == asio::error::connection_reset)
            return Failure(TSocksOutcome::soClosed, FError);
        return Failure(TSocksOutcome::soNetwork, FError);
    }

    static TSocksProbeResult Failure(TSocksOutcome AOutcome, const asio::error_code& AError)
    {
        return {AOutcome, AError.message(), 0, {}};
    }

    TClock::time_point FDeadline;
    asio::io_context FIo;
    tcp::socket FSocket{FIo};
    asio::error_code FError;
    bool FDone = false;
};

// The greeting on a connected socket; soOk when the relay chose no authentication.
TSocksProbeResult Greet(TProbeConnection& AConnection)
{
    if (auto sent = AConnection.Write(SocksGreeting()); sent.Outcome != TSocksOutcome::soOk)
        return sent;
    std::array<std::uint8_t, 2> reply{};
    if (auto read = AConnection.Read(reply.data(), reply.size()); read.Outcome != TSocksOutcome::soOk)
        return read;
    // Both a non-SOCKS5 answer and a refusal of the no-authentication method become soWrongAnswer.
    if (ParseGreetingReply(reply) != TGreetingReply::grAccepted)
        return {TSocksOutcome::soWrongAnswer, {}, 0, {}};
    return {TSocksOutcome::soOk, {}, 0, {}};
}

TSocksProbeResult Timed(TSocksProbeResult AResult, TClock::time_point AStart)
{
    // Measured from before the connect, so Elapsed covers every step, including one that timed
    // out.
    AResult.Elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - AStart);
    return AResult;
}

} // namespace

std::vector<std::uint8_t> SocksGreeting()
{
    // Version, the number of methods offered (one), then that method.
    return {SocksVersion, 1, SocksNoAuthentication};
}

TGreetingReply ParseGreetingReply(const std::array<std::uint8_t, 2>& AReply)
{
    if (AReply[0] != SocksVersion)
        return TGreetingReply::grNotSocks5;
    return AReply[1] == SocksNoAuthentication ? TGreetingReply::grAccepted : TGreetingReply::grNoAcceptableMethod;
}

std::optional<std::vector<std::uint8_t>> SocksConnectRequest(const std::string& AHost, std::uint16_t APort)
{
    std::vector<std::uint8_t> request{SocksVersion, SocksConnectCommand, 0};
    if (const auto address = platform::ParseIPv4(AHost)) {
        request.push_back(SocksAddressIPv4);
        request.insert(request.end(), address->begin(), address->end());
    } else {
        // A name's length must fit in its one length byte.
        if (AHost.empty() || AHost.size() > SocksMaxDomainLength)
            return std::nullopt;
        request.push_back(SocksAddressDomain);
        request.push_back(static_cast<std::uint8_t>(AHost.size()));
        request.insert(request.end(), AHost.begin(), AHost.end());
    }
    // The port goes high byte first: 1080 is 4 × 256 + 56, giving 4 then 56.
    request.push_back(static_cast<std::uint8_t>(APort >> ByteBits));
    request.push_back(static_cast<std::uint8_t>(APort & ByteMask));
    return request;
}

std::optional<TConnectReplyHead> ParseConnectReplyHead(const std::array<std::uint8_t, 5>& AHead)
{
    // Byte 2 is reserved and must be zero; the reply code in byte 1 is passed on unchecked.
    if (AHead[0] != SocksVersion || AHead[2] != 0)
        return std::nullopt;
    // The head holds the first byte of the address (or the name's length).
    switch (AHead[3]) {
    case SocksAddressIPv4:
        // The head already holds the first of the four address bytes, so 3 remain plus 2 for the
        // port: 5.
        return TConnectReplyHead{AHead[1], IPv4Bytes - 1 + PortBytes};
    case SocksAddressIPv6:
        // 15 more address bytes plus 2 for the port: 17.
        return TConnectReplyHead{AHead[1], IPv6Bytes - 1 + PortBytes};
    case SocksAddressDomain:
        // Byte 4 is the name's length, all of whose bytes follow: a name of 11 bytes leaves 13.
        return TConnectReplyHead{AHead[1], std::size_t{AHead[4]} + PortBytes};
    default:
        return std::nullopt;
    }
}

TSocksProbeResult ProbeSocksGreeting(const std::string& AAddress, std::uint16_t APort, std::chrono::milliseconds ALimit)
{
    const auto start = TClock::now();
    // One deadline for the whole probe: a slow connect leaves less time for the greeting.
    TProbeConnection connection(start + ALimit);
    if (auto connected = connection.Connect(AAddress, APort); connected.Outcome != TSocksOutcome::soOk)
        return Timed(connected, start);
    return Timed(Greet(connection), start);
}

TSocksProbeResult ProbeSocksConnect(const std::string& AAddress, std::uint16_t APort, const std::string& ATargetHost,
                                    std::uint16_t ATargetPort, std::chrono::milliseconds ALimit)
{
    const auto request = SocksConnectRequest(ATargetHost, ATargetPort);
    // Nothing was connected, so Elapsed stays zero.
    if (!request)
        return {TSocksOutcome::soNetwork, "the target's name cannot be sent", 0, {}};
    const auto start = TClock::now();
    TProbeConnection connection(start + ALimit);
    if (auto connected = connection.Connect(AAddress, APort); connected.Outcome != TSocksOutcome::soOk)
        return Timed(connected, start);
    if (auto greeted = Greet(connection); greeted.Outcome != TSocksOutcome::soOk)
        return Timed(greeted, start);
    if (auto sent = connection.Write(*request); sent.Outcome != TSocksOutcome::soOk)
        return Timed(sent, start);
    // A refusal may be no more than the version and its code: the rest is read only after success.
    std::array<std::uint8_t, 5> head{};
    if (auto read = connection.Read(head.data(), ReplyCodeBytes); read.Outcome != TSocksOutcome::soOk)
        return Timed(read, start);
    if (head[0] != SocksVersion)
        return Timed({TSocksOutcome::soWrongAnswer, {}, 0, {}}, start);
    // The relay's code is kept in ReplyCode so the caller can tell why it refused.
    if (head[1] != SocksSucceeded)
        return Timed({TSocksOutcome::soRejected, {}, head[1], {}}, start);
    // The other three bytes of the head: reserved, address type and the first address byte.
    if (auto read = connection.Read(head.data() + ReplyCodeBytes, head.size() - ReplyCodeBytes);
        read.Outcome != TSocksOutcome::soOk)
        return Timed(read, start);
    const auto parsed = ParseConnectReplyHead(head);
    if (!parsed)
        return Timed({TSocksOutcome::soWrongAnswer, {}, 0, {}}, start);
    std::vector<std::uint8_t> rest(parsed->RemainingBytes);
    // The bound address is read but not inspected; the probe's outcome is that of this last read.
    return Timed(connection.Read(rest.data(), rest.size()), start);
}
