#include "SocksRelay.h"

#include <cstring>
#include <stdexcept>

#include <asio/post.hpp>

namespace {

// Allocated only while data flows in a direction; an idle direction holds no large buffer.
constexpr std::size_t RelayBufferSize = std::size_t{64} * 1024;
// Chunks relayed in place, one after the other, before other connections get their turn.
constexpr int MaxForwardDepth = 8;

} // namespace

TSocksRelay::TSocksRelay(asio::ip::tcp::socket& AClient, asio::ip::tcp::socket& ARemote,
                         ISocksRelayOwner& AOwner)
    : FOwner(AOwner), FUp{AClient, ARemote, {}, nullptr}, FDown{ARemote, AClient, {}, nullptr}
{
}

asio::mutable_buffer TSocksRelay::IdleBuffer(TRelayDirection ADirection)
{
    return asio::buffer(Pipe(ADirection).Small);
}

// A failure inside a step, a hook's included, ends the connection.
template <class F> void TSocksRelay::Guarded(F&& AWork) noexcept
{
    try {
        AWork();
    } catch (...) {
        FOwner.RelayFailed();
    }
}

void TSocksRelay::Start(std::span<const std::uint8_t> AFirstUpstream)
{
    if (AFirstUpstream.size() > FUp.Small.size())
        throw std::logic_error("negotiation read past its buffer");
    std::memcpy(FUp.Small.data(), AFirstUpstream.data(), AFirstUpstream.size());
    WaitData(TRelayDirection::rdDownstream);
    if (!AFirstUpstream.empty())
        Forward(TRelayDirection::rdUpstream, FUp.Small.data(), AFirstUpstream.size(), false);
    else
        WaitData(TRelayDirection::rdUpstream);
}

void TSocksRelay::ReleaseBuffers()
{
    FUp.Buffer.reset();
    FDown.Buffer.reset();
}

void TSocksRelay::WaitData(TRelayDirection ADirection)
{
    TPipe& pipe = Pipe(ADirection);
    pipe.Buffer.reset();
    pipe.From.async_read_some(
        asio::buffer(pipe.Small), [self = Self(), ADirection](const asio::error_code& AError, std::size_t ASize) {
            self->Guarded([&] {
                if (!self->FOwner.Relaying())
                    return;
                if (AError) // end of stream or a reset: that side has nothing more to send
                    self->FOwner.RelaySourceEnded(ADirection);
                else
                    self->OnWaitRead(ADirection, ASize);
            });
        });
}

void TSocksRelay::OnWaitRead(TRelayDirection ADirection, std::size_t ASize)
{
    TPipe& pipe = Pipe(ADirection);
    if (ASize < pipe.Small.size()) {
        Forward(ADirection, pipe.Small.data(), ASize, false);
        return;
    }
    // A burst: take what else is there in the same write.
    pipe.Buffer = std::make_unique_for_overwrite<std::uint8_t[]>(RelayBufferSize);
    std::memcpy(pipe.Buffer.get(), pipe.Small.data(), ASize);
    asio::error_code ec;
    const std::size_t more = pipe.From.read_some(asio::buffer(pipe.Buffer.get() + ASize, RelayBufferSize - ASize), ec);
    // An end of stream is seen again by the next read, after these bytes have gone out.
    const bool full = !ec && ASize + more == RelayBufferSize;
    Forward(ADirection, pipe.Buffer.get(), ASize + more, full || (ec && !WouldBlock(ec)));
}

void TSocksRelay::ReadBulk(TRelayDirection ADirection)
{
    TPipe& pipe = Pipe(ADirection);
    asio::error_code ec;
    const std::size_t count = pipe.From.read_some(asio::buffer(pipe.Buffer.get(), RelayBufferSize), ec);
    if (WouldBlock(ec))
        WaitData(ADirection);
    else if (ec)
        FOwner.RelaySourceEnded(ADirection);
    else
        Forward(ADirection, pipe.Buffer.get(), count, count == RelayBufferSize);
}

// AMore: more is probably waiting, so the next read goes straight into the large buffer.
void TSocksRelay::Forward(TRelayDirection ADirection, const std::uint8_t* AData, std::size_t ASize, bool AMore)
{
    FOwner.RelayChunk(ADirection, AData, ASize);
    struct TDepth {
        int& Value;
        explicit TDepth(int& AValue) : Value(++AValue) {}
        ~TDepth() { --Value; }
    } depth(FForwardDepth);
    WriteAll(*this, Pipe(ADirection).To, AData, ASize,
             [ADirection, AMore](TSocksRelay& ARelay, const asio::error_code& AError, std::size_t AWritten) {
                 if (!ARelay.FOwner.Relaying())
                     return;
                 if (!AError)
                     ARelay.Forwarded(ADirection, AWritten, AMore);
                 else if (ADirection == TRelayDirection::rdUpstream)
                     ARelay.FOwner.RelaySourceEnded(TRelayDirection::rdDownstream);
                 else
                     ARelay.FOwner.RelayFailed();
             });
}

void TSocksRelay::Forwarded(TRelayDirection ADirection, std::size_t ASize, bool AMore)
{
    FOwner.RelayWritten(ADirection, ASize);
    if (!AMore || !Pipe(ADirection).Buffer) {
        WaitData(ADirection);
    } else if (FForwardDepth < MaxForwardDepth) {
        ReadBulk(ADirection);
    } else {
        asio::post(FUp.From.get_executor(), [self = Self(), ADirection] {
            self->Guarded([&] {
                if (self->FOwner.Relaying())
                    self->ReadBulk(ADirection);
            });
        });
    }
}
