#pragma once

#include <cstdint>
#include <optional>

#include "driver/KassorLink.h"
#include "platform/FileDescriptor.h"

// A link over an open byte stream: a connected socket or a serial line. Owns the descriptor.
class TKassorStreamLink final : public IKassorLink {
public:
    TKassorStreamLink(platform::TFileDescriptor ADescriptor, bool AIsSocket);

    TLinkAnswer Exchange(const kktlink::TFrame& ARequest, std::uint32_t ATimeoutMs) override;

private:
    // Writes the whole request by ADeadlineMs; the failure to answer with, if it could not.
    std::optional<TLinkAnswer> Send(const kktlink::TFrame& ARequest, std::uint64_t ADeadlineMs);
    // Reads until the answer to ARequest comes, skipping others' frames, or ADeadlineMs passes.
    TLinkAnswer Receive(const kktlink::TFrame& ARequest, std::uint64_t ADeadlineMs);

    platform::TFileDescriptor FDescriptor;
    bool FIsSocket;
    kktlink::TFrameDecoder FDecoder;
};

enum class TDescriptorWait { dwReady, dwTimedOut, dwFailed };

// Waits for AEvents (poll events) on ADescriptor until ADeadlineMs on the platform clock.
TDescriptorWait WaitForDescriptor(int ADescriptor, short AEvents, std::uint64_t ADeadlineMs);
