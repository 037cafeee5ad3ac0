/*
 * TKassor forwards every call to an IKassorBackend that it owns. Each driver method passes its own
 * name as a string to Invoke and returns the backend's code unchanged. Each property setter wraps
 * its value in TKassorValue and passes the property name to SetProperty. Each getter goes through
 * Get<T>, which checks the alternative the backend returned and raises EOrvaneError when it
 * differs. The backend is fixed at construction, and a null one is refused, so no member checks
 * FBackend again.
 */
#include "setup/KassorLib_TLB.h"

#include <utility>

#include <fmt/format.h>

#include "shell/OrvaneError.h"

// CreateKassorBackend can throw EOrvaneError itself, as its Windows form always does. The
// exception then leaves this constructor and no TKassor exists.
TKassor::TKassor() : TKassor(CreateKassorBackend())
{
}

TKassor::TKassor(std::unique_ptr<IKassorBackend> ABackend) : FBackend(std::move(ABackend))
{
    // This check is the invariant the rest of the class relies on: a constructed TKassor always
    // has a backend.
    if (!FBackend)
        throw EOrvaneError("Драйвер ККТ не создан");
}

TKassor::~TKassor()
{
    // The destructor runs only after a successful construction, so FBackend is non-null here. The
    // Disconnect result code is dropped because there is nobody to report it to.
    try {
        FBackend->Invoke("Disconnect");
    } catch (...) {
        // A destructor must not throw; the link is released with the backend anyway.
    }
}

template <typename T>
T TKassor::Get(std::string_view AName) const
{
    // The name is the same string the backend keys its properties on, so a misspelt name fails in
    // the backend and not here.
    const auto value = FBackend->GetProperty(AName);
    // std::get_if yields null when the variant holds another alternative. For example,
    // Get<std::int32_t>("IPAddress") against a backend that stores a std::string falls through to
    // the throw.
    if (const auto* typed = std::get_if<T>(&value))
        return *typed;
    // The message names the property, so a type mismatch can be traced to the right getter.
    throw EOrvaneError(fmt::format("Свойство драйвера {} имеет неожиданный тип", AName));
}

std::int32_t TKassor::Disconnect()
{
    // Every method wrapper returns the backend's code as is: 0 on success, else an error code
    // whose text the backend puts into ResultCodeDescription.
    return FBackend->Invoke("Disconnect");
}

std::int32_t TKassor::GetDeviceMetrics()
{
    return FBackend->Invoke("GetDeviceMetrics");
}

std::int32_t TKassor::GetECRStatus()
{
    return FBackend->Invoke("GetECRStatus");
}

std::int32_t TKassor::ReadSerialNumber()
{
    return FBackend->Invoke("ReadSerialNumber");
}

std::int32_t TKassor::GetFieldStruct()
{
    return FBackend->Invoke("GetFieldStruct");
}

std::int32_t TKassor::ReadTable()
{
    return FBackend->Invoke("ReadTable");
}

std::int32_t TKassor::WriteTable()
{
    return FBackend->Invoke("WriteTable");
}

std::int32_t TKassor::ReadModelParamValue()
{
    return FBackend->Invoke("ReadModelParamValue");
}

std::int32_t TKassor::ResetECR()
{
    return FBackend->Invoke("ResetECR");
}

std::int32_t TKassor::RebootKKT()
{
    return FBackend->Invoke("RebootKKT");
}

std::int32_t TKassor::SaveParams()
{
    return FBackend->Invoke("SaveParams");
}

std::int32_t TKassor::ResetSettings()
{
    return FBackend->Invoke("ResetSettings");
}

std::int32_t TKassor::SetDate()
{
    // The argument-less SetDate invokes the driver method. The overload taking a TKassorDate only
    // stores the Date property, so store Date first and then call this.
    return FBackend->Invoke("SetDate");
}

std::int32_t TKassor::ConfirmDate()
{
    return FBackend->Invoke("ConfirmDate");
}

std::int32_t TKassor::SetTime()
{
    // SetTime follows the same pattern: call SetTime(TKassorTime) to store Time, then this method
    // to send it.
    return FBackend->Invoke("SetTime");
}

std::int32_t TKassor::WriteLog()
{
    return FBackend->Invoke("WriteLog");
}

std::int32_t TKassor::ConnectionType() const
{
    // Getters ask for the exact alternative they return, so the backend must store ConnectionType
    // as std::int32_t and not as another integer type.
    return Get<std::int32_t>("ConnectionType");
}

void TKassor::SetConnectionType(std::int32_t AValue)
{
    // The TKassorValue alternative is chosen from the argument's type, and that alternative
    // decides what a later Get must ask for.
    FBackend->SetProperty("ConnectionType", TKassorValue(AValue));
}

std::int32_t TKassor::ComNumber() const
{
    return Get<std::int32_t>("ComNumber");
}

void TKassor::SetComNumber(std::int32_t AValue)
{
    FBackend->SetProperty("ComNumber", TKassorValue(AValue));
}

std::int32_t TKassor::BaudRate() const
{
    return Get<std::int32_t>("BaudRate");
}

void TKassor::SetBaudRate(std::int32_t AValue)
{
    FBackend->SetProperty("BaudRate", TKassorValue(AValue));
}

std::int32_t TKassor::TCPPort() const
{
    return Get<std::int32_t>("TCPPort");
}

void TKassor::SetTCPPort(std::int32_t AValue)
{
    FBackend->SetProperty("TCPPort", TKassorValue(AValue));
}

std::string TKassor::IPAddress() const
{
    return Get<std::string>("IPAddress");
}

void TKassor::SetIPAddress(const std::string& AValue)
{
    // IPAddress is passed as a std::string, so a following IPAddress() reads back the std::string
    // alternative.
    FBackend->SetProperty("IPAddress", TKassorValue(AValue));
}

bool TKassor::UseIPAddress() const
{
    // Bool properties must be stored as bool. An integer 0 or 1 in the backend would make
    // Get<bool> throw.
    return Get<bool>("UseIPAddress");
}

void TKassor::SetUseIPAddress(bool AValue)
{
    FBackend->SetProperty("UseIPAddress", TKassorValue(AValue));
}

std::int32_t TKassor::ProtocolType() const
{
    return Get<std::int32_t>("ProtocolType");
}

void TKassor::SetProtocolType(std::int32_t AValue)
{
    FBackend->SetProperty("ProtocolType", TKassorValue(AValue));
}

std::int32_t TKassor::PlainTransferMode() const
{
    return Get<std::int32_t>("PlainTransferMode");
}

void TKassor::SetPlainTransferMode(std::int32_t AValue)
{
    FBackend->SetProperty("PlainTransferMode", TKassorValue(AValue));
}

std::int32_t TKassor::Timeout() const
{
    return Get<std::int32_t>("Timeout");
}

void TKassor::SetTimeout(std::int32_t AValue)
{
    FBackend->SetProperty("Timeout", TKassorValue(AValue));
}

std::int32_t TKassor::TCPConnectionTimeout() const
{
    return Get<std::int32_t>("TCPConnectionTimeout");
}

void TKassor::SetTCPConnectionTimeout(std::int32_t AValue)
{
    FBackend->SetProperty("TCPConnectionTimeout", TKassorValue(AValue));
}

std::int32_t TKassor::CommandRetryCount() const
{
    return Get<std::int32_t>("CommandRetryCount");
}

void TKassor::SetCommandRetryCount(std::int32_t AValue)
{
    FBackend->SetProperty("CommandRetryCount", TKassorValue(AValue));
}

std::int32_t TKassor::MaxCommandSendCount() const
{
    return Get<std::int32_t>("MaxCommandSendCount");
}

void TKassor::SetMaxCommandSendCount(std::int32_t AValue)
{
    FBackend->SetProperty("MaxCommandSendCount", TKassorValue(AValue));
}

std::int32_t TKassor::MaxAnswerReadCount() const
{
    return Get<std::int32_t>("MaxAnswerReadCount");
}

void TKassor::SetMaxAnswerReadCount(std::int32_t AValue)
{
    FBackend->SetProperty("MaxAnswerReadCount", TKassorValue(AValue));
}

std::int32_t TKassor::Password() const
{
    return Get<std::int32_t>("Password");
}

void TKassor::SetPassword(std::int32_t AValue)
{
    FBackend->SetProperty("Password", TKassorValue(AValue));
}

bool TKassor::OFDExchangeSuspended() const
{
    return Get<bool>("OFDExchangeSuspended");
}

void TKassor::SetOFDExchangeSuspended(bool AValue)
{
    FBackend->SetProperty("OFDExchangeSuspended", TKassorValue(AValue));
}

std::int32_t TKassor::TableNumber() const
{
    return Get<std::int32_t>("TableNumber");
}

void TKassor::SetTableNumber(std::int32_t AValue)
{
    FBackend->SetProperty("TableNumber", TKassorValue(AValue));
}

std::int32_t TKassor::RowNumber() const
{
    return Get<std::int32_t>("RowNumber");
}

void TKassor::SetRowNumber(std::int32_t AValue)
{
    FBackend->SetProperty("RowNumber", TKassorValue(AValue));
}

std::int32_t TKassor::FieldNumber() const
{
    return Get<std::int32_t>("FieldNumber");
}

void TKassor::SetFieldNumber(std::int32_t AValue)
{
    FBackend->SetProperty("FieldNumber", TKassorValue(AValue));
}

std::int32_t TKassor::ValueOfFieldInteger() const
{
    // The field value has two properties, one integer and one string. Which of them a table method
    // uses is decided by the backend, not by this wrapper.
    return Get<std::int32_t>("ValueOfFieldInteger");
}

void TKassor::SetValueOfFieldInteger(std::int32_t AValue)
{
    FBackend->SetProperty("ValueOfFieldInteger", TKassorValue(AValue));
}

std::string TKassor::ValueOfFieldString() const
{
    return Get<std::string>("ValueOfFieldString");
}

void TKassor::SetValueOfFieldString(const std::string& AValue)
{
    FBackend->SetProperty("ValueOfFieldString", TKassorValue(AValue));
}

bool TKassor::FieldType() const
{
    // FieldType has a getter but no setter, so callers can only read it.
    return Get<bool>("FieldType");
}

std::int32_t TKassor::ModelParamNumber() const
{
    return Get<std::int32_t>("ModelParamNumber");
}

void TKassor::SetModelParamNumber(std::int32_t AValue)
{
    FBackend->SetProperty("ModelParamNumber", TKassorValue(AValue));
}

std::int32_t TKassor::ModelParamValue() const
{
    // ModelParamValue has only a getter. Input goes through ModelParamNumber, and this value is
    // read back after calling a method.
    return Get<std::int32_t>("ModelParamValue");
}

std::string TKassor::UDescription() const
{
    // The device properties have getters only; callers read them after the method that fills them
    // has returned.
    return Get<std::string>("UDescription");
}

std::string TKassor::SerialNumber() const
{
    return Get<std::string>("SerialNumber");
}

std::string TKassor::ECRSoftVersion() const
{
    return Get<std::string>("ECRSoftVersion");
}

std::int32_t TKassor::UModel() const
{
    return Get<std::int32_t>("UModel");
}

std::int32_t TKassor::ECRMode() const
{
    return Get<std::int32_t>("ECRMode");
}

std::int32_t TKassor::ECRBuild() const
{
    return Get<std::int32_t>("ECRBuild");
}

TKassorDate TKassor::ECRSoftDate() const
{
    // Date values come back as TKassorDate, so the backend must store them with that exact type.
    return Get<TKassorDate>("ECRSoftDate");
}

TKassorDate TKassor::Date() const
{
    return Get<TKassorDate>("Date");
}

void TKassor::SetDate(const TKassorDate& AValue)
{
    // This overload only stores Date in the backend; nothing reaches the device until SetDate() is
    // invoked.
    FBackend->SetProperty("Date", TKassorValue(AValue));
}

TKassorTime TKassor::Time() const
{
    return Get<TKassorTime>("Time");
}

void TKassor::SetTime(const TKassorTime& AValue)
{
    FBackend->SetProperty("Time", TKassorValue(AValue));
}

std::string TKassor::DriverDescription() const
{
    return Get<std::string>("DriverDescription");
}

std::string TKassor::ResultCodeDescription() const
{
    // Holds the text for the code of the last method the backend ran; read it right after a
    // non-zero return.
    return Get<std::string>("ResultCodeDescription");
}

std::int32_t TKassor::DriverMajorVersion() const
{
    // The four version parts are separate read-only integers.
    return Get<std::int32_t>("DriverMajorVersion");
}

std::int32_t TKassor::DriverMinorVersion() const
{
    return Get<std::int32_t>("DriverMinorVersion");
}

std::int32_t TKassor::DriverRelease() const
{
    return Get<std::int32_t>("DriverRelease");
}

std::int32_t TKassor::DriverBuild() const
{
    return Get<std::int32_t>("DriverBuild");
}
