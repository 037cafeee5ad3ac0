/*
 * Keeps the one shared TKassor in GDriver and wraps the driver's set-properties-then-call
 * interface. Each table access first sets table, row and field numbers, then runs the read or
 * write, and CheckDriverResult turns a nonzero result into EOrvaneError. The OFD and key server
 * tables are mapped to the model's own table numbers by reading a model parameter. On top of this,
 * InterfaceRow picks the network row, ReadInterfaceParams and WriteInterfaceParams move a work
 * type's TInterfaceParams between controller and register, and GetECRStatusWithRecovery resets a
 * register found in a recoverable state.
 */
#include "engine/untDriver.h"

#include <array>

#include <fmt/format.h>

#include "core/OrvaneError.h"
#include "core/VersionInfo.h"
#include "platform/LocalTime.h"

using namespace kktlink;

namespace {

// Owned here; Driver() hands out references, which dangle once FreeDriver resets it.
std::unique_ptr<TKassor> GDriver;

// Results of GetECRStatus after which the register needs its settings reset, and the mode that
// asks for the same.
constexpr std::array RecoverableStatusResults{116, 120, 121};
// Compared with ECRMode() after a successful status query as well as after a failed one.
constexpr std::int32_t ModeAwaitingReset = 9;
// ResetSettings results after which the reset is asked for once more.
constexpr std::array RepeatResetResults{147, 121};

// WriteTableInteger's row; also the network row of a register that keeps every interface in one.
constexpr std::int32_t FirstRow = 1;

// The communication table's values that the register's own enumerations do not name.
constexpr std::int32_t NetworkOn = 1;
constexpr std::int32_t NXPUsbOn = 1;
constexpr std::int32_t NXPInterfaceSelector = 0;
constexpr std::int32_t ProxyOn = 1;
constexpr std::int32_t ProxyOff = 0;

template <std::size_t N>
bool Contains(const std::array<int, N>& AList, std::int32_t AValue)
{
    for (const int item : AList)
        if (item == AValue)
            return true;
    return false;
}

// Sets the addressing properties that ReadTable, WriteTable and GetFieldStruct act on; resolving
// the table number can itself query the driver, for the OFD and key server tables.
void Address(TKassor& ADriver, std::int32_t ATable, std::int32_t ARow, std::int32_t AField)
{
    ADriver.SetTableNumber(ResolveTableNumber(ADriver, ATable));
    ADriver.SetRowNumber(ARow);
    ADriver.SetFieldNumber(AField);
}

// Each octet goes into its own field, AFirstField, AFirstField + 1 and so on, through
// WriteTableValue so that string-typed fields get decimal text.
void WriteAddress(TKassor& ADriver, std::int32_t ARow, std::int32_t AFirstField, const TIPAddress& AAddress)
{
    for (std::size_t i = 0; i < AAddress.size(); ++i)
        WriteTableValue(ADriver, stNetwork, ARow, AFirstField + static_cast<std::int32_t>(i), AAddress[i]);
}

TIPAddress ReadAddress(TKassor& ADriver, std::int32_t ARow, std::int32_t AFirstField)
{
    TIPAddress result{};
    // Only the low byte of each field is kept, e.g. a field value of 300 reads as 44.
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i] = static_cast<std::uint8_t>(
            ReadTableInteger(ADriver, stNetwork, ARow, AFirstField + static_cast<std::int32_t>(i)) & 0xFF);
    return result;
}

// The record of the controller's work type; none for an unknown one. For a const controller too.
template <typename TRecord>
auto* CurrentParams(TRecord& AController)
{
    // The return type is deduced from every branch, so the null branch is cast to the same pointer
    // type; with a const controller every branch gives a const pointer.
    switch (AController.WorkType) {
    case wtNCM:
        return &AController.NCMParams;
    case wtRNDIS:
        return &AController.RNDISParams;
    case wtEthernet:
        return &AController.EthernetParams;
    case wtWifi:
        return &AController.WifiParams;
    default:
        return static_cast<decltype(&AController.NCMParams)>(nullptr);
    }
}

// The communication table's interface fields by family.
void WriteFamilySelectors(TKassor& ADriver, const TController& AController)
{
    // Each device family keeps its interface choice in different communication-table fields; a
    // work type that a family does not list writes nothing, e.g. Wi-Fi on MH or Ethernet on W.
    const auto work = AController.WorkType;
    switch (AController.DeviceParams.GetDeviceType()) {
    case dtNXP:
        WriteTableInteger(ADriver, stCommunication, cfInterface, NXPInterfaceSelector);
        WriteTableInteger(ADriver, stCommunication, cfUsb, NXPUsbOn);
        WriteTableInteger(ADriver, stCommunication, cfWifiMode, wmOff);
        WriteTableInteger(ADriver, stCommunication, cfUsbNetwork, work == wtRNDIS ? usNXPRNDIS : usNone);
        break;
    case dtMH:
        if (work == wtNCM)
            WriteTableInteger(ADriver, stCommunication, cfInterface, isNCM);
        else if (work == wtRNDIS)
            WriteTableInteger(ADriver, stCommunication, cfInterface, isRNDIS);
        else if (work == wtEthernet)
            WriteTableInteger(ADriver, stCommunication, cfInterface, isEthernet);
        break;
    case dtW:
        if (work == wtNCM) {
            WriteTableInteger(ADriver, stCommunication, cfUsbNetwork, usNCM);
        } else if (work == wtRNDIS) {
            WriteTableInteger(ADriver, stCommunication, cfUsbNetwork, usRNDIS);
        } else if (work == wtWifi) {
            WriteTableInteger(ADriver, stCommunication, cfWifiMode, AController.WiFiMode);
            // The strings go to CommunicationRow explicitly, while the integer writes above use
            // row 1 through WriteTableInteger.
            WriteTableString(ADriver, stCommunication, CommunicationRow, cfAccessPoint,
                             AController.WifiParams.PointName);
            WriteTableString(ADriver, stCommunication, CommunicationRow, cfAccessPointPassword,
                             AController.WifiParams.PointPassword);
        }
        break;
    case dtUnknown:
        break;
    }
}

} // namespace

TKassor& Driver()
{
    if (!GDriver)
        throw EOrvaneError("Драйвер ККТ не создан");
    return *GDriver;
}

bool DriverAssigned()
{
    return GDriver != nullptr;
}

void CreateDriver()
{
    CreateDriver([] { return std::make_unique<TKassor>(); });
}

void CreateDriver(const std::function<std::unique_ptr<TKassor>()>& AMake)
{
    // A second call keeps the existing instance and never calls AMake.
    if (GDriver)
        return;
    try {
        GDriver = AMake();
        // GDriver is already set here, so if a later step throws it stays assigned and a retry
        // returns at once.
        GDriver->SetOFDExchangeSuspended(true);
        // Reading the description proves that the driver works; the text itself is not needed.
        (void)GDriver->DriverDescription();
        GDriver->WriteLog(); // its result does not matter
    } catch (const std::exception&) {
        // Any std::exception from making or probing the driver becomes this message; its own text
        // is lost.
        throw EOrvaneError("Для работы orvane необходим драйвер\r\nVantrel " + PlatformBitsText() +
                           " версии 5.19.1100 или более новый");
    }
}

void FreeDriver()
{
    GDriver.reset();
}

void CheckDriverResult(TKassor& ADriver, std::int32_t ACode)
{
    // E.g. code -1 raises "Ошибка -1, " followed by the driver's ResultCodeDescription as read at
    // this point.
    if (ACode != 0)
        throw EOrvaneError(fmt::format("Ошибка {}, {}", ACode, ADriver.ResultCodeDescription()));
}

TDriverDisconnect::~TDriverDisconnect()
{
    try {
        FDriver.Disconnect();
    } catch (...) {
        // The use of the register ended already; closing its link cannot change how.
    }
}

std::int32_t ResolveTableNumber(TKassor& ADriver, std::int32_t ATable)
{
    std::int32_t param = 0;
    // Only the three logical tables are looked up; any other number passes through unchanged as
    // the register's own table number.
    switch (ATable) {
    case ntOfdServer:
        param = mpOfdServerTable;
        break;
    case ntKeyServer:
        param = mpKeyServerTable;
        break;
    case ntOfdExchange:
        param = mpOfdExchangeTable;
        break;
    default:
        return ATable;
    }
    ADriver.SetModelParamNumber(param);
    // A failed lookup raises before the table itself is touched.
    CheckDriverResult(ADriver, ADriver.ReadModelParamValue());
    return ADriver.ModelParamValue();
}

std::int32_t ReadTableInteger(TKassor& ADriver, std::int32_t ATable, std::int32_t ARow, std::int32_t AField)
{
    Address(ADriver, ATable, ARow, AField);
    CheckDriverResult(ADriver, ADriver.ReadTable());
    return ADriver.ValueOfFieldInteger();
}

std::string ReadTableString(TKassor& ADriver, std::int32_t ATable, std::int32_t ARow, std::int32_t AField)
{
    Address(ADriver, ATable, ARow, AField);
    CheckDriverResult(ADriver, ADriver.ReadTable());
    return ADriver.ValueOfFieldString();
}

void WriteTableValue(TKassor& ADriver, std::int32_t ATable, std::int32_t ARow, std::int32_t AField, std::int32_t AValue)
{
    Address(ADriver, ATable, ARow, AField);
    // GetFieldStruct fills FieldType for the addressed field; a nonzero type is taken as a string
    // field, so 5 is written as "5".
    CheckDriverResult(ADriver, ADriver.GetFieldStruct());
    if (ADriver.FieldType())
        ADriver.SetValueOfFieldString(std::to_string(AValue));
    else
        ADriver.SetValueOfFieldInteger(AValue);
    CheckDriverResult(ADriver, ADriver.WriteTable());
}

void WriteTableInteger(TKassor& ADriver, std::int32_t ATable, std::int32_t AField, std::int32_t AValue)
{
    // No GetFieldStruct query, so the field has to be an integer one; the row is always FirstRow.
    Address(ADriver, ATable, FirstRow, AField);
    ADriver.SetValueOfFieldInteger(AValue);
    CheckDriverResult(ADriver, ADriver.WriteTable());
}

void WriteTableString(TKassor& ADriver, std::int32_t ATable, std::int32_t ARow, std::int32_t AField,
                      const std::string& AValue)
{
    Address(ADriver, ATable, ARow, AField);
    ADriver.SetValueOfFieldString(AValue);
    CheckDriverResult(ADriver, ADriver.WriteTable());
}

std::int32_t InterfaceRow(const TController& AController)
{
    // Families other than W keep every interface in row 1; on W, Ethernet's row also takes any
    // work type not listed.
    if (AController.DeviceParams.GetDeviceType() != dtW)
        return FirstRow;
    switch (AController.WorkType) {
    case wtNCM:
    case wtRNDIS:
        return nrUsbNetwork;
    case wtWifi:
        return nrWifi;
    default:
        return nrEthernet;
    }
}

void ReadInterfaceParams(TKassor& ADriver, TController& AController)
{
    const auto row = InterfaceRow(AController);
    TInterfaceParams params;
    // Any nonzero static field counts as static.
    params.isStatic = ReadTableInteger(ADriver, stNetwork, row, nfStatic) != 0;
    params.IP = ReadAddress(ADriver, row, nfAddress);
    params.Gateway = ReadAddress(ADriver, row, nfGateway);
    params.Mask = ReadAddress(ADriver, row, nfMask);
    // For a work type with no record the values are discarded, though the reads still ran and
    // could have raised.
    if (auto* target = CurrentParams(AController))
        *target = params;
}

void WriteInterfaceParams(TKassor& ADriver, const TController& AController)
{
    const auto& c = AController;
    const auto row = InterfaceRow(c);
    const auto* current = CurrentParams(c);
    // With no record, a default-constructed TInterfaceParams is written.
    const TInterfaceParams p = current ? *current : TInterfaceParams{};
    // USB networking is written as static whatever the record says, e.g. RNDIS with isStatic false
    // still writes 1 and its IP and mask.
    const bool staticAddress = c.WorkType == wtNCM || c.WorkType == wtRNDIS || p.isStatic;

    // A Wi-Fi register acting as access point gets no network-row writes, only the
    // communication-table writes below.
    if (!(c.WorkType == wtWifi && c.WiFiMode == WiFiModeAccessPoint)) {
        WriteTableValue(ADriver, stNetwork, row, nfStatic, staticAddress ? 1 : 0);
        WriteTableValue(ADriver, stNetwork, row, nfProxyEnabled, ProxyOn);
        WriteTableValue(ADriver, stNetwork, row, nfProxyPort, DefaultProxyPort);
        if (staticAddress) {
            WriteAddress(ADriver, row, nfAddress, p.IP);
            WriteAddress(ADriver, row, nfMask, p.Mask);
        }
        if (c.WorkType != wtEthernet)
            WriteAddress(ADriver, row, nfGateway, p.Gateway);
        // With SOCKS on, the proxy address written is the record's gateway.
        if (p.SocksEnabled) {
            WriteTableValue(ADriver, stNetwork, row, nfProxyEnabled, ProxyOn);
            WriteAddress(ADriver, row, nfProxyAddress, p.Gateway);
        } else {
            WriteTableValue(ADriver, stNetwork, row, nfProxyEnabled, ProxyOff);
        }
    }
    // These communication writes run for every work type, before the family fields.
    WriteTableInteger(ADriver, stCommunication, cfNetwork, NetworkOn);
    WriteTableInteger(ADriver, stCommunication, cfTcpPort, DefaultTcpPort);
    WriteFamilySelectors(ADriver, c);
}

std::int32_t GetECRStatusWithRecovery(TKassor& ADriver)
{
    // Returns at once when the query succeeds and the mode is not ModeAwaitingReset; a failure
    // outside RecoverableStatusResults is also returned unless the mode asks for a reset. E.g.
    // result 120 goes on to recovery.
    std::int32_t result = ADriver.GetECRStatus();
    if (result == 0 && ADriver.ECRMode() != ModeAwaitingReset)
        return 0;
    if (result != 0 && !Contains(RecoverableStatusResults, result) && ADriver.ECRMode() != ModeAwaitingReset)
        return result;

    // The reset's result is only checked against RepeatResetResults for one retry; the retry's
    // result and the next status query's result are not used.
    if (Contains(RepeatResetResults, ADriver.ResetSettings()))
        ADriver.ResetSettings();
    ADriver.GetECRStatus();

    // SetDate with a value loads the date property and SetDate() sends it; the date is loaded
    // again before ConfirmDate.
    const auto now = platform::LocalNow();
    ADriver.SetDate(now.Date);
    if (result = ADriver.SetDate(); result != 0)
        return result;
    ADriver.SetDate(now.Date);
    if (result = ADriver.ConfirmDate(); result != 0)
        return result;
    // The time is read afresh after the date steps instead of reusing now.
    ADriver.SetTime(platform::LocalNow().Time);
    if (result = ADriver.SetTime(); result != 0)
        return result;
    // The caller gets the result of this final status query.
    return ADriver.GetECRStatus();
}
