#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "setup/KassorBackend.h"

// The fiscal driver control. Set input properties, call a method, read the outputs. A method
// opens a closed link with the current link properties and returns 0 or the driver's error
// code, whose text is then in ResultCodeDescription; Disconnect closes the link. A property of
// the wrong type or a failing call into the driver raises EOrvaneError.
//
// Properties are getter/setter pairs named after them (SetDate(ADate) puts the Date property;
// SetDate() is the driver method that sends it to the device; likewise for Time).
class TKassor {
public:
    // The driver installed on this machine; raises EOrvaneError when there is none.
    TKassor();
    explicit TKassor(std::unique_ptr<IKassorBackend> ABackend);
    // Closes the link.
    ~TKassor();

    TKassor(const TKassor&) = delete;
    TKassor& operator=(const TKassor&) = delete;

    // Methods.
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

    // Link: ConnectionType 0 serial port, 6 TCP; BaudRate is a driver code; times in ms.
    std::int32_t ConnectionType() const;
    void SetConnectionType(std::int32_t AValue);
    std::int32_t ComNumber() const;
    void SetComNumber(std::int32_t AValue);
    std::int32_t BaudRate() const;
    void SetBaudRate(std::int32_t AValue);
    std::int32_t TCPPort() const;
    void SetTCPPort(std::int32_t AValue);
    std::string IPAddress() const;
    void SetIPAddress(const std::string& AValue);
    bool UseIPAddress() const;
    void SetUseIPAddress(bool AValue);
    std::int32_t ProtocolType() const;
    void SetProtocolType(std::int32_t AValue);
    std::int32_t PlainTransferMode() const;
    void SetPlainTransferMode(std::int32_t AValue);
    std::int32_t Timeout() const;
    void SetTimeout(std::int32_t AValue);
    std::int32_t TCPConnectionTimeout() const;
    void SetTCPConnectionTimeout(std::int32_t AValue);
    std::int32_t CommandRetryCount() const;
    void SetCommandRetryCount(std::int32_t AValue);
    std::int32_t MaxCommandSendCount() const;
    void SetMaxCommandSendCount(std::int32_t AValue);
    std::int32_t MaxAnswerReadCount() const;
    void SetMaxAnswerReadCount(std::int32_t AValue);
    std::int32_t Password() const;
    void SetPassword(std::int32_t AValue);
    bool OFDExchangeSuspended() const;
    void SetOFDExchangeSuspended(bool AValue);

    // Settings tables: the addressed field and its value; FieldType true means a string field.
    std::int32_t TableNumber() const;
    void SetTableNumber(std::int32_t AValue);
    std::int32_t RowNumber() const;
    void SetRowNumber(std::int32_t AValue);
    std::int32_t FieldNumber() const;
    void SetFieldNumber(std::int32_t AValue);
    std::int32_t ValueOfFieldInteger() const;
    void SetValueOfFieldInteger(std::int32_t AValue);
    std::string ValueOfFieldString() const;
    void SetValueOfFieldString(const std::string& AValue);
    bool FieldType() const;

    // Model parameters.
    std::int32_t ModelParamNumber() const;
    void SetModelParamNumber(std::int32_t AValue);
    std::int32_t ModelParamValue() const;

    // Device: outputs of the methods; Date and Time are inputs of SetDate, ConfirmDate, SetTime.
    std::string UDescription() const;
    std::string SerialNumber() const;
    std::string ECRSoftVersion() const;
    std::int32_t UModel() const;
    std::int32_t ECRMode() const;
    std::int32_t ECRBuild() const;
    TKassorDate ECRSoftDate() const;
    TKassorDate Date() const;
    void SetDate(const TKassorDate& AValue);
    TKassorTime Time() const;
    void SetTime(const TKassorTime& AValue);

    // Driver.
    std::string DriverDescription() const;
    std::string ResultCodeDescription() const;
    std::int32_t DriverMajorVersion() const;
    std::int32_t DriverMinorVersion() const;
    std::int32_t DriverRelease() const;
    std::int32_t DriverBuild() const;

private:
    template <typename T>
    T Get(std::string_view AName) const;

    std::unique_ptr<IKassorBackend> FBackend;
};
