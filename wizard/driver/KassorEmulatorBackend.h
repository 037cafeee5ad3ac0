#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "driver/KassorBackend.h"
#include "driver/KassorDriverConfig.h"
#include "driver/KassorLink.h"
#include "driver/KassorMembers.h"

// The driver's property values, one field per property of setup/KassorMembers.h.
struct TKassorProperties {
#define KASSOR_PROPERTY_FIELD(NAME, TYPE) TYPE NAME{};
    KASSOR_PROPERTIES(KASSOR_PROPERTY_FIELD, KASSOR_PROPERTY_FIELD)
#undef KASSOR_PROPERTY_FIELD
};

// The emulator driver's values before anyone puts one.
TKassorProperties DefaultKassorProperties();

// How the emulator driver reaches a register for the link properties in force (ConnectionType is
// ctTCP or ctSerial): a link that answers within ATimeoutMs per exchange, or why there is none.
using TKassorLinkOpener = std::function<TLinkOpenResult(const TKassorProperties& AProps, std::uint32_t ATimeoutMs)>;

// The links of this machine: TCP to IPAddress:TCPPort (connecting within TCPConnectionTimeout
// too), or the serial line that kkt-emulator registered as COM<ComNumber>.
TLinkOpenResult OpenKassorLink(const TKassorProperties& AProps, std::uint32_t ATimeoutMs);

// The driver on Linux: speaks the register link protocol (common/kktlink/PROTOCOL.md) to kkt-emulator.
// Each attempt of a method, connecting included, ends within Timeout ms (the connection itself
// also within TCPConnectionTimeout); an attempt that gets no answer or loses the link is made
// again up to CommandRetryCount attempts in all. MaxCommandSendCount, MaxAnswerReadCount,
// ProtocolType, PlainTransferMode and OFDExchangeSuspended are kept but change nothing here.
class TKassorEmulatorBackend final : public IKassorBackend {
public:
    // AOpener: another way to the register than this machine's links (an in-process register).
    explicit TKassorEmulatorBackend(const TKassorDriverConfig& AConfig, TKassorLinkOpener AOpener = OpenKassorLink);

    TKassorValue GetProperty(std::string_view AName) override;
    void SetProperty(std::string_view AName, const TKassorValue& AValue) override;
    std::int32_t Invoke(std::string_view AMethod) override;

private:
    struct TCall {
        std::int32_t Result = 0;
        kktlink::TBytes Outputs;
    };

    // Sends one command and waits for its answer, opening the link first when it is closed.
    TCall Call(kktlink::TCommand ACommand, kktlink::TBytes APayload = {});
    // The result of a method: sets ResultCodeDescription.
    std::int32_t Finish(std::int32_t AResult, std::string ADescription);
    std::int32_t Finish(const TCall& ACall);
    // ACall's result; when it succeeded and its outputs do not read, lrBadAnswer.
    std::int32_t FinishReading(const TCall& ACall, bool AReadFailed);
    TLinkAnswer OpenLink(std::uint32_t ATimeoutMs);

#define KASSOR_BACKEND_METHOD(NAME) std::int32_t NAME();
    KASSOR_METHODS(KASSOR_BACKEND_METHOD)
#undef KASSOR_BACKEND_METHOD

    TKassorProperties FProps = DefaultKassorProperties();
    bool FLastValueIsString = false; // which of the two value properties was put last
    TKassorLinkOpener FOpener;
    std::unique_ptr<IKassorLink> FLink;
    std::uint16_t FSequence = 0;
};
