#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include <asio/buffer.hpp>
#include <asio/ip/tcp.hpp>

#include "RelaySocket.h"
#include "SocketWrite.h"
#include "SplicePipe.h"
#include "Utils.Bin.h"

// The relay of one client connection once negotiation is done: each direction reads what one side
// sends and writes it to the other before it reads again. A direction that carries bulk data
// moves it through a pipe (TSplicePipe) without copying, unless its bytes must be seen (a hook)
// or no pipe can be had; then it copies through a large buffer, taking from the source only what
// the other side has taken, so that a side that stops reading leaves the rest with the source's
// socket rather than in the program. Part of its connection: it runs on the
// connection's executor (never two handlers at once) and lives exactly as long as the connection.

enum class TRelayDirection {
    rdUpstream,  // client to target
    rdDownstream // target to client
};

// What the relay asks of the connection that owns it.
class ISocksRelayOwner {
public:
    virtual ~ISocksRelayOwner() = default;

    // Holds the owner, and the relay with it, while an operation is pending.
    virtual std::shared_ptr<void> KeepAlive() = 0;
    // False once relaying has ended: completions that come after that do nothing.
    virtual bool Relaying() const = 0;
    // Whether the chunks of ADirection must pass through the program (a hook looks at them).
    virtual bool RelayNeedsBytes(TRelayDirection ADirection) const = 0;
    // Bytes have been read from the side ADirection reads from.
    virtual void RelayRead(TRelayDirection ADirection) = 0;
    // A chunk has been read and is about to be written on; only where the bytes are needed.
    virtual void RelayChunk(TRelayDirection ADirection, const std::uint8_t* AData, std::size_t ASize) = 0;
    // A chunk has been written on in full (moved through a pipe: as much as one call moved).
    virtual void RelayWritten(TRelayDirection ADirection, std::size_t ASize) = 0;
    // The side ADirection reads from has ended its stream, after everything it sent has been
    // written on; the other direction goes on.
    virtual void RelaySourceEnded(TRelayDirection ADirection) = 0;
    // The side ADirection reads from has failed (a reset, say); a target that no longer takes
    // data counts as failed too.
    virtual void RelaySourceFailed(TRelayDirection ADirection) = 0;
    // The relay cannot go on: a step raised, or the client no longer takes data.
    virtual void RelayFailed() noexcept = 0;
    // The client's socket (AClient) or the target's has given its peer up: keepalive probes or
    // sent data went unanswered for too long. Comes instead of the failure it would otherwise be.
    virtual void RelayPeerDead(bool AClient, const asio::error_code& AError) = 0;
};

class TSocksRelay {
public:
    // An idle direction waits with a read of FirstBytesSize bytes into a few bytes of its own;
    // what fills those continues in a small buffer of its thread (ThreadBuffer, WaitBufferSize
    // bytes). Only data that fills that too takes a pipe or a large buffer of the direction, given
    // back as soon as the direction is idle again.
    static constexpr std::size_t FirstBytesSize = 64;
    static constexpr std::size_t WaitBufferSize = 512;

    TSocksRelay(TRelaySocket& AClient, TRelaySocket& ARemote, ISocksRelayOwner& AOwner);
    TSocksRelay(const TSocksRelay&) = delete;
    TSocksRelay& operator=(const TSocksRelay&) = delete;

    // The small buffer of the calling thread, shared by all its connections: for synchronous
    // reads whose bytes are used up (written on, or copied) before the handler returns.
    static asio::mutable_buffer ThreadBuffer();

    // Starts both directions. AFirstUpstream, bytes that the client sent with the end of its
    // negotiation, goes to the target first; it need only last the call.
    void Start(std::span<const std::uint8_t> AFirstUpstream);
    // Gives the large buffers back; for when relaying has ended.
    void ReleaseBuffers();

private:
    struct TPipe {
        TRelaySocket& From;
        TRelaySocket& To;
        std::array<std::uint8_t, FirstBytesSize> First{};
        std::unique_ptr<std::uint8_t[]> Buffer;
        // What To did not take at once of a chunk read into ThreadBuffer, until it has.
        TBytes Held;
        TSplicePipe Splice;
        // The last wait began when a spliced burst ran dry: the next data most likely continues
        // it, so it goes straight into a pipe instead of through ThreadBuffer first.
        bool SplicedBurst = false;
        // A burst without a pipe (and without a hook) is being copied by CopyStep.
        bool Copying = false;
    };

    template <class TOwner, class FThen>
    friend void WriteAll(TOwner& AOwner, TRelaySocket& ASocket, const std::uint8_t* AData, std::size_t ASize,
                         FThen AThen, platform::TBytes* AHold);

    std::shared_ptr<TSocksRelay> Self() { return {FOwner.KeepAlive(), this}; }
    template <class F>
    void Guarded(F&& AWork) noexcept;
    TPipe& Pipe(TRelayDirection ADirection) { return ADirection == TRelayDirection::rdUpstream ? FUp : FDown; }

    void WaitData(TRelayDirection ADirection);
    void OnFirstBytes(TRelayDirection ADirection, std::size_t ASize);
    void ReadSmall(TRelayDirection ADirection);
    void OnWaitRead(TRelayDirection ADirection, std::size_t ASize);
    void ReadBulk(TRelayDirection ADirection);
    void CopyStep(TRelayDirection ADirection);
    // One chunk of CopyStep; true when the other side took it all and the burst goes on.
    bool CopyChunk(TRelayDirection ADirection);
    void WaitToCopy(TRelayDirection ADirection);
    void StopCopying(TRelayDirection ADirection, const asio::error_code& AError);
    void SourceStopped(TRelayDirection ADirection, const asio::error_code& AError);
    void WriteFailed(TRelayDirection ADirection, const asio::error_code& AError);
    // True when AError says that the peer of the client's socket (AClient) or the target's is
    // dead; the owner has been told.
    bool PeerDead(bool AClient, const asio::error_code& AError);
    void SpliceStep(TRelayDirection ADirection);
    void WaitWritable(TRelayDirection ADirection);
    void SourceDrained(TRelayDirection ADirection, ssize_t AFillResult, std::size_t AMovedThisStep);
    void WaitReadable(TRelayDirection ADirection);
    void OnReadable(TRelayDirection ADirection);
    // ABorrowed: AData lasts only the call (ThreadBuffer, say).
    void Forward(TRelayDirection ADirection, const std::uint8_t* AData, std::size_t ASize, bool AMore, bool ABorrowed);
    void Forwarded(TRelayDirection ADirection, std::size_t ASize, bool AMore);

    ISocksRelayOwner& FOwner;
    // Forward calls on the stack: writes that complete at once continue in place, up to a limit.
    int FForwardDepth = 0;
    TPipe FUp;
    TPipe FDown;
};
