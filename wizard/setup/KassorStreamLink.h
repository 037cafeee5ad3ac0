#pragma once

#include <cstdint>

#include "setup/KassorLink.h"

// A link over an open byte stream: a connected socket or a serial line. Owns the descriptor.
class TKassorStreamLink final : public IKassorLink {
public:
    TKassorStreamLink(int ADescriptor, bool AIsSocket);
    ~TKassorStreamLink() override;
    TKassorStreamLink(const TKassorStreamLink&) = delete;
    TKassorStreamLink& operator=(const TKassorStreamLink&) = delete;

    TLinkAnswer Exchange(const kktlink::TFrame& ARequest, std::uint32_t ATimeoutMs) override;

private:
    int FDescriptor;
    bool FIsSocket;
    kktlink::TFrameDecoder FDecoder;
};

// Closes a descriptor unless released.
class TDescriptorGuard {
public:
    explicit TDescriptorGuard(int ADescriptor) : FDescriptor(ADescriptor) {}
    ~TDescriptorGuard();
    TDescriptorGuard(const TDescriptorGuard&) = delete;
    TDescriptorGuard& operator=(const TDescriptorGuard&) = delete;
    int Get() const { return FDescriptor; }
    int Release();

private:
    int FDescriptor;
};

enum class TDescriptorWait { dwReady, dwTimedOut, dwFailed };

// Waits for AEvents (poll events) on ADescriptor until ADeadlineMs on the platform clock.
TDescriptorWait WaitForDescriptor(int ADescriptor, short AEvents, std::uint64_t ADeadlineMs);
