#include "engine/untDriver.h"

#include <array>

#include <fmt/format.h>

#include "platform/LocalTime.h"
#include "core/OrvaneError.h"
#include "core/VersionInfo.h"

using namespace kkttables;

namespace {

std::unique_ptr<TKassor> GDriver;

// Results of GetECRStatus after which the register needs its settings reset, and the mode that
// asks for the same.
constexpr std::array RecoverableStatusResults{116, 120, 121};
constexpr std::int32_t ModeAwaitingReset = 9;
// ResetSettings results after which the reset is asked for once more.
constexpr std::array RepeatResetResults{147, 121};

template <std::size_t N>
bool Contains(const std::array<int, N>& AList, std::int32_t AValue)
{
    for (const int Item : AList)
        if (Item == AValue)
            return true;
    return false;
}

void Address(std::int32_t ATable, std::int32_t ARow, std::int32_t AField)
{
    auto& D = Driver();
    D.SetTableNumber(ResolveTableNumber(ATable));
    D.SetRowNumber(ARow);
    D.SetFieldNumber(AField);
}

void WriteAddress(std::int32_t ARow, std::int32_t AFirstField, const TIPAddress& AAddress)
{
    for (std::size_t I = 0; I < AAddress.size(); ++I)
        WriteTableValue(NetworkTable, ARow, AFirstField + static_cast<std::int32_t>(I), AAddress[I]);
}

TIPAddress ReadAddress(std::int32_t ARow, std::int32_t AFirstField)
{
    TIPAddress Result{};
    for (std::size_t I = 0; I < Result.size(); ++I)
        Result[I] = static_cast<std::uint8_t>(
            ReadTableInteger(NetworkTable, ARow, AFirstField + static_cast<std::int32_t>(I)) & 0xFF);
    return Result;
}

TInterfaceParams* CurrentParams(TController& AController)
{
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
        return nullptr;
    }
}

// The communication table's interface fields by family.
void WriteFamilySelectors(const TController& AController)
{
    const auto Work = AController.WorkType;
    switch (AController.DeviceParams.GetDeviceType()) {
    case dtNXP:
        WriteTableInteger(CommunicationTable, InterfaceSelectorField, 0);
        WriteTableInteger(CommunicationTable, NXPLinkField, 1);
        WriteTableInteger(CommunicationTable, WifiModeField, WiFiModeOff);
        WriteTableInteger(CommunicationTable, UsbNetworkField, Work == wtRNDIS ? 1 : 0);
        break;
    case dtMH: {
        constexpr std::int32_t MHSelectorNCM = 0;
        constexpr std::int32_t MHSelectorRNDIS = 7;
        constexpr std::int32_t MHSelectorEthernet = 5;
        if (Work == wtNCM)
            WriteTableInteger(CommunicationTable, InterfaceSelectorField, MHSelectorNCM);
        else if (Work == wtRNDIS)
            WriteTableInteger(CommunicationTable, InterfaceSelectorField, MHSelectorRNDIS);
        else if (Work == wtEthernet)
            WriteTableInteger(CommunicationTable, InterfaceSelectorField, MHSelectorEthernet);
        break;
    }
    case dtW: {
        constexpr std::int32_t WUsbNCM = 1;
        constexpr std::int32_t WUsbRNDIS = 2;
        if (Work == wtNCM) {
            WriteTableInteger(CommunicationTable, UsbNetworkField, WUsbNCM);
        } else if (Work == wtRNDIS) {
            WriteTableInteger(CommunicationTable, UsbNetworkField, WUsbRNDIS);
        } else if (Work == wtWifi) {
            WriteTableInteger(CommunicationTable, WifiModeField, AController.WiFiMode);
            WriteTableString(CommunicationTable, FirstRow, PointNameField, AController.WifiParams.PointName);
            WriteTableString(CommunicationTable, FirstRow, PointPasswordField, AController.WifiParams.PointPassword);
        }
        break;
    }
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
    if (GDriver)
        return;
    try {
        GDriver = AMake();
        GDriver->SetOFDExchangeSuspended(true);
        // Reading the description proves that the driver works; the text itself is not needed.
        (void)GDriver->DriverDescription();
        GDriver->WriteLog(); // its result does not matter
    } catch (const std::exception&) {
        throw EOrvaneError("Для работы orvane необходим драйвер\r\nVantrel " + PlatformBitsText() +
                           " версии 5.19.1100 или более новый");
    }
}

void FreeDriver()
{
    GDriver.reset();
}

void CheckDriverResult(std::int32_t ACode)
{
    if (ACode != 0)
        throw EOrvaneError(fmt::format("Ошибка {}, {}", ACode, Driver().ResultCodeDescription()));
}

std::int32_t ResolveTableNumber(std::int32_t ATable)
{
    std::int32_t Param = 0;
    switch (ATable) {
    case 18:
        Param = ModelTable18Param;
        break;
    case 19:
        Param = ModelTable19Param;
        break;
    case 24:
        Param = ModelTable24Param;
        break;
    default:
        return ATable;
    }
    auto& D = Driver();
    D.SetModelParamNumber(Param);
    CheckDriverResult(D.ReadModelParamValue());
    return D.ModelParamValue();
}

std::int32_t ReadTableInteger(std::int32_t ATable, std::int32_t ARow, std::int32_t AField)
{
    Address(ATable, ARow, AField);
    CheckDriverResult(Driver().ReadTable());
    return Driver().ValueOfFieldInteger();
}

std::string ReadTableString(std::int32_t ATable, std::int32_t ARow, std::int32_t AField)
{
    Address(ATable, ARow, AField);
    CheckDriverResult(Driver().ReadTable());
    return Driver().ValueOfFieldString();
}

void WriteTableValue(std::int32_t ATable, std::int32_t ARow, std::int32_t AField, std::int32_t AValue)
{
    Address(ATable, ARow, AField);
    auto& D = Driver();
    CheckDriverResult(D.GetFieldStruct());
    if (D.FieldType())
        D.SetValueOfFieldString(std::to_string(AValue));
    else
        D.SetValueOfFieldInteger(AValue);
    CheckDriverResult(D.WriteTable());
}

void WriteTableInteger(std::int32_t ATable, std::int32_t AField, std::int32_t AValue)
{
    Address(ATable, FirstRow, AField);
    Driver().SetValueOfFieldInteger(AValue);
    CheckDriverResult(Driver().WriteTable());
}

void WriteTableString(std::int32_t ATable, std::int32_t ARow, std::int32_t AField, const std::string& AValue)
{
    Address(ATable, ARow, AField);
    Driver().SetValueOfFieldString(AValue);
    CheckDriverResult(Driver().WriteTable());
}

std::int32_t InterfaceRow()
{
    const auto& C = Controller();
    if (C.DeviceParams.GetDeviceType() != dtW)
        return FirstRow;
    switch (C.WorkType) {
    case wtNCM:
    case wtRNDIS:
        return UsbNetworkRow;
    case wtWifi:
        return WifiRow;
    default:
        return EthernetRow;
    }
}

void ReadInterfaceParams()
{
    const auto Row = InterfaceRow();
    TInterfaceParams Params;
    Params.isStatic = ReadTableInteger(NetworkTable, Row, AddressModeField) != 0;
    Params.IP = ReadAddress(Row, IPField);
    Params.Gateway = ReadAddress(Row, GatewayField);
    Params.Mask = ReadAddress(Row, MaskField);
    if (auto* Target = CurrentParams(Controller()))
        *Target = Params;
}

void WriteInterfaceParams()
{
    auto& C = Controller();
    const auto Row = InterfaceRow();
    const auto* Current = CurrentParams(C);
    const TInterfaceParams P = Current ? *Current : TInterfaceParams{};
    const bool Static = C.WorkType == wtNCM || C.WorkType == wtRNDIS || P.isStatic;

    if (!(C.WorkType == wtWifi && C.WiFiMode == WiFiModeAccessPoint)) {
        WriteTableValue(NetworkTable, Row, AddressModeField, Static ? 1 : 0);
        WriteTableValue(NetworkTable, Row, SocksEnabledField, 1);
        WriteTableValue(NetworkTable, Row, SocksPortField, SocksProxyPort);
        if (Static) {
            WriteAddress(Row, IPField, P.IP);
            WriteAddress(Row, MaskField, P.Mask);
        }
        if (C.WorkType != wtEthernet)
            WriteAddress(Row, GatewayField, P.Gateway);
        if (P.SocksEnabled) {
            WriteTableValue(NetworkTable, Row, SocksEnabledField, 1);
            WriteAddress(Row, SocksAddressField, P.Gateway);
        } else {
            WriteTableValue(NetworkTable, Row, SocksEnabledField, 0);
        }
    }
    WriteTableInteger(CommunicationTable, NetworkOnField, 1);
    WriteTableInteger(CommunicationTable, TCPPortField, DeviceTCPPort);
    WriteFamilySelectors(C);
}

std::int32_t GetECRStatusWithRecovery(TKassor& ADriver)
{
    std::int32_t Result = ADriver.GetECRStatus();
    if (Result == 0 && ADriver.ECRMode() != ModeAwaitingReset)
        return 0;
    if (Result != 0 && !Contains(RecoverableStatusResults, Result) && ADriver.ECRMode() != ModeAwaitingReset)
        return Result;

    if (Contains(RepeatResetResults, ADriver.ResetSettings()))
        ADriver.ResetSettings();
    ADriver.GetECRStatus();

    const auto Now = platform::LocalNow();
    ADriver.SetDate(Now.Date);
    if (Result = ADriver.SetDate(); Result != 0)
        return Result;
    ADriver.SetDate(Now.Date);
    if (Result = ADriver.ConfirmDate(); Result != 0)
        return Result;
    ADriver.SetTime(platform::LocalNow().Time);
    if (Result = ADriver.SetTime(); Result != 0)
        return Result;
    return ADriver.GetECRStatus();
}
