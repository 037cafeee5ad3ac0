#include "SocksRelay.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <asio/post.hpp>
#include <asio/read.hpp>

namespace {

// Allocated only while data flows in a direction; an idle direction holds no large buffer.
constexpr std::size_t RelayBufferSize = std::size_t{256} * 1024;
// Chunks relayed in place, one after the other, before other connections get their turn.
constexpr int MaxForwardDepth = 8;
// Pipe fills and drains in one turn of a spliced direction, before others get theirs: two full
// pipes, so that a bulk stream does not keep the thread from the others' for long.
constexpr int MaxSpliceCalls = 4;

} // namespace

TSocksRelay::TSocksRelay(TRelaySocket& AClient, TRelaySocket& ARemote, ISocksRelayOwner& AOwner)
    : FOwner(AOwner), FUp{AClient, ARemote, {}, nullptr, {}, {}, false}, FDown{ARemote, AClient, {},   nullptr,
                                                                               {},      {},      false}
{
}

asio::mutable_buffer TSocksRelay::ThreadBuffer()
{
    thread_local std::array<std::uint8_t, WaitBufferSize> buffer;
    return asio::buffer(buffer);
}

// A failure inside a step, a hook's included, ends the connection.
template <class F>
void TSocksRelay::Guarded(F&& AWork) noexcept
{
    try {
        AWork();
    } catch (...) {
        FOwner.RelayFailed();
    }
}

void TSocksRelay::Start(std::span<const std::uint8_t> AFirstUpstream)
{
    WaitData(TRelayDirection::rdDownstream);
    // More of it may be waiting in the socket since negotiation read: the next read must look.
    if (!AFirstUpstream.empty())
        Forward(TRelayDirection::rdUpstream, AFirstUpstream.data(), AFirstUpstream.size(), true, true);
    else
        WaitData(TRelayDirection::rdUpstream);
}

void TSocksRelay::ReleaseBuffers()
{
    for (TPipe* pipe : {&FUp, &FDown}) {
        pipe->Copying = false;
        pipe->Buffer.reset();
        TBytes().swap(pipe->Held);
        pipe->Splice.GiveBack();
    }
}

// A read for the next chunk rather than a wait for readiness: the read is tried at once and
// takes what came meanwhile, often the end of the stream, without a turn; a wait would cost
// re-arming the socket on top. The read asks only for what the direction's own few bytes hold:
// a short message is all there in one read, anything longer continues in the thread's buffer.
void TSocksRelay::WaitData(TRelayDirection ADirection)
{
    TPipe& pipe = Pipe(ADirection);
    pipe.Buffer.reset();
    pipe.From.async_read_some(asio::buffer(pipe.First),
                              [self = Self(), ADirection](const asio::error_code& AError, std::size_t ASize) {
                                  self->Guarded([&] {
                                      if (!self->FOwner.Relaying())
                                          return;
                                      if (AError)
                                          self->SourceStopped(ADirection, AError);
                                      else
                                          self->OnFirstBytes(ADirection, ASize);
                                  });
                              });
}

void TSocksRelay::OnFirstBytes(TRelayDirection ADirection, std::size_t ASize)
{
    TPipe& pipe = Pipe(ADirection);
    if (ASize < pipe.First.size()) {
        Forward(ADirection, pipe.First.data(), ASize, false, false);
        return;
    }
    // Most likely more is there: it joins these bytes in the thread's buffer. A failure, the end
    // of the stream included, is seen again by the next read, once these bytes are out.
    const asio::mutable_buffer small = ThreadBuffer();
    std::memcpy(small.data(), pipe.First.data(), ASize);
    asio::error_code ec;
    const std::size_t more = pipe.From.read_some(small + ASize, ec);
    OnWaitRead(ADirection, ec ? ASize : ASize + more);
}

void TSocksRelay::ReadSmall(TRelayDirection ADirection)
{
    asio::error_code ec;
    const std::size_t count = Pipe(ADirection).From.read_some(ThreadBuffer(), ec);
    if (WouldBlock(ec))
        WaitReadable(ADirection);
    else if (ec)
        SourceStopped(ADirection, ec);
    else
        OnWaitRead(ADirection, count);
}

// ASize bytes have been read into ThreadBuffer.
void TSocksRelay::OnWaitRead(TRelayDirection ADirection, std::size_t ASize)
{
    TPipe& pipe = Pipe(ADirection);
    const auto* small = static_cast<const std::uint8_t*>(ThreadBuffer().data());
    if (ASize < WaitBufferSize) {
        Forward(ADirection, small, ASize, false, true);
        return;
    }
    // A burst: the rest goes through a pipe once these bytes are out, or else the same write
    // takes what else is there.
    if (!FOwner.RelayNeedsBytes(ADirection) && pipe.Splice.Take()) {
        Forward(ADirection, small, ASize, true, true);
        return;
    }
    if (!FOwner.RelayNeedsBytes(ADirection)) {
        pipe.Copying = true;
        Forward(ADirection, small, ASize, true, true);
        return;
    }
    pipe.Buffer = std::make_unique_for_overwrite<std::uint8_t[]>(RelayBufferSize);
    std::memcpy(pipe.Buffer.get(), small, ASize);
    asio::error_code ec;
    const std::size_t more = pipe.From.read_some(asio::buffer(pipe.Buffer.get() + ASize, RelayBufferSize - ASize), ec);
    // An end of stream is seen again by the next read, after these bytes have gone out.
    const bool full = !ec && ASize + more == RelayBufferSize;
    Forward(ADirection, pipe.Buffer.get(), ASize + more, full || (ec && !WouldBlock(ec)), false);
}

// Moves bytes through the direction's pipe until the source has nothing more for now, then gives
// the pipe back and waits.
void TSocksRelay::SpliceStep(TRelayDirection ADirection)
{
    TPipe& pipe = Pipe(ADirection);
    std::size_t movedHere = 0;
    for (int call = 0; call < MaxSpliceCalls; ++call) {
        if (pipe.Splice.Content() > 0) {
            const ssize_t moved = pipe.Splice.Drain(pipe.To);
            if (moved > 0) {
                movedHere += static_cast<std::size_t>(moved);
                FOwner.RelayWritten(ADirection, static_cast<std::size_t>(moved));
                continue;
            }
            if (moved == -EAGAIN) {
                WaitWritable(ADirection);
                return;
            }
            pipe.Splice.GiveBack();
            WriteFailed(ADirection, {static_cast<int>(-moved), asio::error::get_system_category()});
            return;
        }
        const ssize_t moved = pipe.Splice.Fill(pipe.From);
        if (moved > 0) {
            FOwner.RelayRead(ADirection);
            continue;
        }
        SourceDrained(ADirection, moved, movedHere);
        return;
    }
    asio::post(FUp.From.get_executor(), [self = Self(), ADirection] {
        self->Guarded([&] {
            if (self->FOwner.Relaying())
                self->SpliceStep(ADirection);
        });
    });
}

// The target's socket is full with bytes still in the pipe: the pipe stays taken until they are out.
void TSocksRelay::WaitWritable(TRelayDirection ADirection)
{
    Pipe(ADirection)
        .To.async_wait(asio::socket_base::wait_write, [self = Self(), ADirection](const asio::error_code& AError) {
            self->Guarded([&] {
                if (!self->FOwner.Relaying())
                    return;
                if (AError)
                    self->WriteFailed(ADirection, AError);
                else
                    self->SpliceStep(ADirection);
            });
        });
}

// AFillResult is the last fill of an empty pipe: would block, end of stream or an error.
void TSocksRelay::SourceDrained(TRelayDirection ADirection, ssize_t AFillResult, std::size_t AMovedThisStep)
{
    TPipe& pipe = Pipe(ADirection);
    pipe.Splice.GiveBack();
    // A step that moved only a little was no burst: its source goes back to small reads.
    pipe.SplicedBurst = AMovedThisStep >= WaitBufferSize;
    if (AFillResult == -EAGAIN)
        WaitReadable(ADirection);
    else if (AFillResult == 0)
        FOwner.RelaySourceEnded(ADirection);
    else if (!PeerDead(ADirection == TRelayDirection::rdUpstream,
                       {static_cast<int>(-AFillResult), asio::error::get_system_category()}))
        FOwner.RelaySourceFailed(ADirection);
}

// The source has just said it has nothing: waiting for it costs no read that is bound to fail.
void TSocksRelay::WaitReadable(TRelayDirection ADirection)
{
    Pipe(ADirection)
        .From.async_wait(asio::socket_base::wait_read, [self = Self(), ADirection](const asio::error_code& AError) {
            self->Guarded([&] {
                if (!self->FOwner.Relaying())
                    return;
                if (AError)
                    self->SourceStopped(ADirection, AError);
                else
                    self->OnReadable(ADirection);
            });
        });
}

void TSocksRelay::OnReadable(TRelayDirection ADirection)
{
    TPipe& pipe = Pipe(ADirection);
    if (std::exchange(pipe.SplicedBurst, false) && pipe.Splice.Take()) {
        SpliceStep(ADirection);
        return;
    }
    ReadSmall(ADirection);
}

void TSocksRelay::WriteFailed(TRelayDirection ADirection, const asio::error_code& AError)
{
    if (PeerDead(ADirection == TRelayDirection::rdDownstream, AError))
        return;
    if (ADirection == TRelayDirection::rdUpstream)
        FOwner.RelaySourceFailed(TRelayDirection::rdDownstream);
    else
        FOwner.RelayFailed();
}

void TSocksRelay::ReadBulk(TRelayDirection ADirection)
{
    TPipe& pipe = Pipe(ADirection);
    asio::error_code ec;
    const std::size_t count = pipe.From.read_some(asio::buffer(pipe.Buffer.get(), RelayBufferSize), ec);
    if (WouldBlock(ec)) {
        pipe.Buffer.reset();
        WaitReadable(ADirection);
    } else if (ec)
        SourceStopped(ADirection, ec);
    else
        Forward(ADirection, pipe.Buffer.get(), count, count == RelayBufferSize, false);
}

// Copies a burst without a pipe: looks at what the source has, writes what the other side takes
// at once, and only then takes that much from the source. Whatever the other side does not take
// stays in the source's socket, so a side that stops reading costs no buffer here, and the
// source is held back by TCP itself. The large buffer is given back whenever the burst waits.
void TSocksRelay::CopyStep(TRelayDirection ADirection)
{
    for (int chunk = 0; chunk < MaxForwardDepth; ++chunk)
        if (!CopyChunk(ADirection))
            return;
    asio::post(FUp.From.get_executor(), [self = Self(), ADirection] {
        self->Guarded([&] {
            if (self->FOwner.Relaying())
                self->CopyStep(ADirection);
        });
    });
}

bool TSocksRelay::CopyChunk(TRelayDirection ADirection)
{
    TPipe& pipe = Pipe(ADirection);
    if (!pipe.Buffer)
        pipe.Buffer = std::make_unique_for_overwrite<std::uint8_t[]>(RelayBufferSize);
    asio::error_code ec;
    const std::size_t seen =
        pipe.From.receive(asio::buffer(pipe.Buffer.get(), RelayBufferSize), asio::socket_base::message_peek, ec);
    if (ec) {
        StopCopying(ADirection, ec);
        return false;
    }
    const std::size_t taken = pipe.To.write_some(asio::buffer(pipe.Buffer.get(), seen), ec);
    if (ec && !WouldBlock(ec)) {
        pipe.Copying = false;
        pipe.Buffer.reset();
        WriteFailed(ADirection, ec);
        return false;
    }
    if (!ec) {
        // The same bytes again, now taken from the source: they are still the first it has.
        asio::read(pipe.From, asio::buffer(pipe.Buffer.get(), taken), ec);
        if (ec) {
            StopCopying(ADirection, ec);
            return false;
        }
        FOwner.RelayRead(ADirection);
        FOwner.RelayWritten(ADirection, taken);
        if (taken == seen)
            return true;
    }
    pipe.Buffer.reset();
    WaitToCopy(ADirection);
    return false;
}

void TSocksRelay::WaitToCopy(TRelayDirection ADirection)
{
    Pipe(ADirection)
        .To.async_wait(asio::socket_base::wait_write, [self = Self(), ADirection](const asio::error_code& AError) {
            self->Guarded([&] {
                if (!self->FOwner.Relaying())
                    return;
                if (!AError) {
                    self->CopyStep(ADirection);
                    return;
                }
                self->Pipe(ADirection).Copying = false;
                self->WriteFailed(ADirection, AError);
            });
        });
}

// The source has nothing more for now (then the direction waits for it as any idle one does),
// or has ended or failed.
void TSocksRelay::StopCopying(TRelayDirection ADirection, const asio::error_code& AError)
{
    TPipe& pipe = Pipe(ADirection);
    pipe.Copying = false;
    if (!WouldBlock(AError)) {
        SourceStopped(ADirection, AError);
        return;
    }
    pipe.Buffer.reset();
    WaitReadable(ADirection);
}

void TSocksRelay::SourceStopped(TRelayDirection ADirection, const asio::error_code& AError)
{
    Pipe(ADirection).Buffer.reset();
    if (AError == asio::error::eof)
        FOwner.RelaySourceEnded(ADirection);
    else if (!PeerDead(ADirection == TRelayDirection::rdUpstream, AError))
        FOwner.RelaySourceFailed(ADirection);
}

// Keepalive that found no answer, and data left unacknowledged past the limit, both end a socket
// with a timeout, or with the soft error met on the way when there was one (the peer's host or
// network unreachable); nothing else the relay does times a socket out.
bool TSocksRelay::PeerDead(bool AClient, const asio::error_code& AError)
{
    if (AError != asio::error::timed_out && AError != asio::error::host_unreachable &&
        AError != asio::error::network_unreachable && AError != asio::error::network_down)
        return false;
    FOwner.RelayPeerDead(AClient, AError);
    return true;
}

// AMore: more is probably waiting, so the next read goes straight into the large buffer.
void TSocksRelay::Forward(TRelayDirection ADirection, const std::uint8_t* AData, std::size_t ASize, bool AMore,
                          bool ABorrowed)
{
    FOwner.RelayRead(ADirection);
    if (FOwner.RelayNeedsBytes(ADirection))
        FOwner.RelayChunk(ADirection, AData, ASize);
    struct TDepth {
        int& Value;
        explicit TDepth(int& AValue) : Value(++AValue) {}
        ~TDepth() { --Value; }
    } depth(FForwardDepth);
    TPipe& pipe = Pipe(ADirection);
    WriteAll(
        *this, pipe.To, AData, ASize,
        [ADirection, AMore](TSocksRelay& ARelay, const asio::error_code& AError, std::size_t AWritten) {
            TBytes().swap(ARelay.Pipe(ADirection).Held);
            if (!ARelay.FOwner.Relaying())
                return;
            if (!AError)
                ARelay.Forwarded(ADirection, AWritten, AMore);
            else
                ARelay.WriteFailed(ADirection, AError);
        },
        ABorrowed ? &pipe.Held : nullptr);
}

void TSocksRelay::Forwarded(TRelayDirection ADirection, std::size_t ASize, bool AMore)
{
    FOwner.RelayWritten(ADirection, ASize);
    TPipe& pipe = Pipe(ADirection);
    if (AMore && pipe.Splice.Held()) {
        SpliceStep(ADirection);
    } else if (AMore && pipe.Copying) {
        CopyStep(ADirection);
    } else if (!AMore || !pipe.Buffer) {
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
