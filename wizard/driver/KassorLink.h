#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "kktlink/LinkProtocol.h"

// The driver's result codes for failures of the link itself (they never travel in a frame).
enum TKassorLinkResult : std::int32_t {
    lrOk = 0,
    lrNoAnswer = -1,      // nothing came back within the timeout
    lrBroken = -2,        // the other side closed the link or it failed
    lrCannotConnect = -3, // the link could not be opened
    lrBadAnswer = -4,     // an answer that does not fit the request
    lrBadSettings = -5,   // the link properties make no link
};

struct TLinkAnswer {
    std::int32_t Code = lrOk; // a link result; lrOk: Frame holds the answer
    std::string Description;  // the text of a failure
    kktlink::TFrame Frame;

    static TLinkAnswer Failure(std::int32_t ACode, std::string ADescription)
    {
        TLinkAnswer answer;
        answer.Code = ACode;
        answer.Description = std::move(ADescription);
        return answer;
    }
};

// An open link to a register over which requests are exchanged for answers.
class IKassorLink {
public:
    virtual ~IKassorLink() = default;

    // Sends ARequest and waits up to ATimeoutMs for the answer carrying its sequence number;
    // older answers arriving meanwhile are skipped. After lrBroken the link is useless.
    virtual TLinkAnswer Exchange(const kktlink::TFrame& ARequest, std::uint32_t ATimeoutMs) = 0;
};

// A link being opened: the link, or why there is none.
struct TLinkOpenResult {
    std::unique_ptr<IKassorLink> Link;
    std::int32_t Code = lrOk;
    std::string Description;
};
