#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "setup/KassorBackend.h"
#include "setup/KassorDriverConfig.h"
#include "setup/KassorLink.h"

// The driver's property values, with the driver's defaults.
struct TKassorProperties {
    // link
    std::int32_t ConnectionType = 0;
    std::int32_t ComNumber = 1;
    std::int32_t BaudRate = 6;
    std::int32_t TCPPort = 7778;
    std::string IPAddress = "192.168.137.111";
    bool UseIPAddress = true;
    std::int32_t ProtocolType = 0;
    std::int32_t PlainTransferMode = 0;
    std::int32_t Timeout = 1000;
    std::int32_t TCPConnectionTimeout = 5000;
    std::int32_t CommandRetryCount = 1;
    std::int32_t MaxCommandSendCount = 1;
    std::int32_t MaxAnswerReadCount = 1;
    std::int32_t Password = 30;
    bool OFDExchangeSuspended = false;
    // tables
    std::int32_t TableNumber = 1;
    std::int32_t RowNumber = 1;
    std::int32_t FieldNumber = 1;
    std::int32_t ValueOfFieldInteger = 0;
    std::string ValueOfFieldString;
    bool FieldType = false;
    // model
    std::int32_t ModelParamNumber = 0;
    std::int32_t ModelParamValue = 0;
    // device
    std::string UDescription;
    std::string SerialNumber;
    std::string ECRSoftVersion;
    std::int32_t UModel = 0;
    std::int32_t ECRMode = 0;
    std::int32_t ECRBuild = 0;
    TKassorDate ECRSoftDate{std::chrono::year{2000}, std::chrono::January, std::chrono::day{1}};
    TKassorDate Date{std::chrono::year{2000}, std::chrono::January, std::chrono::day{1}};
    TKassorTime Time{std::chrono::seconds{0}};
    // driver
    std::string DriverDescription;
    std::string ResultCodeDescription = "Ошибок нет";
    std::int32_t DriverMajorVersion = 0;
    std::int32_t DriverMinorVersion = 0;
    std::int32_t DriverRelease = 0;
    std::int32_t DriverBuild = 0;
};

// The driver on Linux: speaks the register link protocol (common/kktlink/PROTOCOL.md) to kkt-emulator.
// Each attempt of a method, connecting included, ends within Timeout ms (the connection itself
// also within TCPConnectionTimeout); an attempt that gets no answer or loses the link is made
// again up to CommandRetryCount attempts in all. MaxCommandSendCount, MaxAnswerReadCount,
// ProtocolType, PlainTransferMode and OFDExchangeSuspended are kept but change nothing here.
class TKassorEmulatorBackend final : public IKassorBackend {
public:
    explicit TKassorEmulatorBackend(const TKassorDriverConfig& AConfig);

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

    std::int32_t Disconnect();
    std::int32_t GetDeviceMetrics();
    std::int32_t GetECRStatus();
    std::int32_t ReadSerialNumber();
    std::int32_t GetFieldStruct();
    std::int32_t ReadTable();
    std::int32_t WriteTable();
    std::int32_t ReadModelParamValue();
    std::int32_t ResetECR();
    std::int32_t RebootKKT();
    std::int32_t SaveParams();
    std::int32_t ResetSettings();
    std::int32_t SetDate();
    std::int32_t ConfirmDate();
    std::int32_t SetTime();
    std::int32_t WriteLog();

    TKassorProperties FProps;
    bool FLastValueIsString = false; // which of the two value properties was put last
    std::unique_ptr<IKassorLink> FLink;
    std::uint16_t FSequence = 0;
};
