#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>

#include <asio.hpp>

#include "CommandProcessor.h"
#include "kktlink/LinkProtocol.h"

// One link of the register, whatever carries it (a TCP connection, a serial line): reads
// requests, has them carried out one after another and writes the answers in order, each at
// its time.
namespace kktemu {

class ILinkSession;

// What a session needs from the transport that owns it.
class ILinkHost {
public:
    virtual ~ILinkHost() = default;
    virtual TCommandProcessor& Processor() = 0;
    // Bytes arriving now reach the register (the line speed is right, the register is up).
    virtual bool Hears() = 0;
    // The register has closed ASession (a dropped link, a failed read or write, or the end of the
    // link after its answer to the reboot command).
    virtual void Forget(ILinkSession& ASession) = 0;
    // The register restarts; AAnswering still sends its answer to the reboot command.
    virtual void BeginReboot(ILinkSession& AAnswering) = 0;
    // Whether a link ends once the answer to the reboot command is out (a TCP connection does; a
    // serial line stays through the restart).
    virtual bool LinkEndsWithReboot() const = 0;
};

class ILinkSession {
public:
    virtual ~ILinkSession() = default;
    virtual void Start() = 0;
    virtual void Close() = 0;
    // Forget every answer not yet sent.
    virtual void Discard() = 0;
};

// AStream: asio::ip::tcp::socket or asio::posix::stream_descriptor.
template <typename AStream>
class TLinkSession final : public ILinkSession, public std::enable_shared_from_this<TLinkSession<AStream>> {
public:
    TLinkSession(AStream AStreamObject, ILinkHost& AHost);

    void Start() override;
    void Close() override;
    void Discard() override;

    // A partial frame older than this is dropped when new bytes arrive.
    static constexpr std::uint64_t FrameGapMs = 300;

private:
    struct TPending {
        std::uint64_t DueMs = 0;
        kktlink::TBytes Bytes;
        bool Reboot = false;
    };

    void Read();
    void OnData(std::size_t ASize);
    void WriteNext();
    void End();

    AStream FStream;
    ILinkHost& FHost;
    asio::steady_timer FDelayTimer;
    kktlink::TFrameDecoder FDecoder;
    std::array<std::uint8_t, 2048> FBuffer{};
    std::deque<TPending> FQueue;
    bool FBusy = false; // a write or a delay wait is under way
    bool FRebootQueued = false;
    std::uint64_t FLastByteMs = 0;
};

extern template class TLinkSession<asio::ip::tcp::socket>;
extern template class TLinkSession<asio::posix::stream_descriptor>;

} // namespace kktemu
