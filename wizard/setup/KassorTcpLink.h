#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "setup/KassorLink.h"

// The link to a register over TCP.
class TKassorTcpLink final : public IKassorLink {
public:
    struct TOpenResult {
        std::unique_ptr<IKassorLink> Link; // empty on failure
        std::int32_t Code = lrOk;
        std::string Description;
    };

    // Connects to AAddress (a numeric IPv4 or IPv6 address) and APort within ATimeoutMs.
    static TOpenResult Open(const std::string& AAddress, std::int32_t APort, std::uint32_t ATimeoutMs);

    // Takes over a connected socket.
    explicit TKassorTcpLink(int ASocket);
    ~TKassorTcpLink() override;
    TKassorTcpLink(const TKassorTcpLink&) = delete;
    TKassorTcpLink& operator=(const TKassorTcpLink&) = delete;

    TLinkAnswer Exchange(const kktlink::TFrame& ARequest, std::uint32_t ATimeoutMs) override;

private:
    int FSocket;
    kktlink::TFrameDecoder FDecoder;
};
