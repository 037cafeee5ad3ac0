#include "engine/SearchDevice.Page.h"

#include <fmt/format.h>

#include "core/untController.h"
#include "driver/KassorLib_TLB.h"
#include "engine/NetworkAdapterHelper.h"
#include "engine/SearchDevice.Serial.h"
#include "engine/SearchDevice.TCP.h"
#include "engine/untDriver.h"
#include "log/LogFile.h"

namespace {

// Ports that must not be probed: the vendor's modem ports and one product under any vendor.
constexpr std::uint16_t SkippedVendorID = 0x0E8D;
constexpr std::uint16_t SkippedProductID = 0x2012;

constexpr std::int32_t IdentityTimeoutMs = 5000;
constexpr std::int32_t DriverProtocol = 0;
constexpr std::int32_t FramedTransfer = 0;

constexpr const char* RNDISAdapterName = "Remote NDIS";
constexpr const char* NCMAdapterName = "UsbNcm";

void ReadIdentity(TKassor& ADriver, TDeviceParamsRec& AParams, const TSearchDeviceRec& ARecord)
{
    auto& D = ADriver;
    TDriverDisconnect Guard(D);
    auto& Params = AParams;
    CheckDriverResult(D, GetECRStatusWithRecovery(D));
    Params.FirmwareVer = D.ECRSoftVersion();
    Params.FirmwareDate = D.ECRSoftDate();
    Params.FirmwareBuild = D.ECRBuild();

    D.SetTableNumber(kktlink::stIdentity);
    D.SetRowNumber(kktlink::IdentityRow);
    D.SetFieldNumber(kktlink::ifUIN);
    CheckDriverResult(D, D.ReadTable());
    Params.UIN = D.ValueOfFieldString();

    CheckDriverResult(D, D.ReadSerialNumber());
    Params.SerialNumber = D.SerialNumber();

    auto& Log = GlobalLogFile();
    Log.Debug("Device found: " + ARecord.Name);
    Log.Debug("  UIN   : " + Params.UIN);
    Log.Debug("  Serial: " + Params.SerialNumber);
    Log.Debug("  FW    : " + Params.FirmwareVer + DateText(Params.FirmwareDate));
    Log.Debug("  IP    : " + ARecord.IPAddress);
    Log.Debug("  Port  : " + std::to_string(ARecord.TCPPort));
    Log.Debug("  COM   : " + std::to_string(ARecord.ComPortNumber));
    Log.Debug("  Baud  : " + std::to_string(ARecord.Baudrate));
    Log.Debug("  Conn  : " + std::to_string(ARecord.ConnectionType));

    if (!Params.IsSupported())
        throw EDeviceNotSupported();
}

} // namespace

const char* const SeveralAdaptersWarning =
    "В системе обраружено более одного \r\nсетевого адаптера, связанного с ККТ.\r\n"
    "Оставьте включенным только одно устройство.";
const char* const NoDeviceFoundMessage = "ККТ не найдено.\r\nПроверьте подключение ККТ к ПК и повторите поиск";

EDeviceNotSupported::EDeviceNotSupported() : EOrvaneError("Данное устройство не поддерживается программой")
{
}

bool IsProbedSerialPort(const TSerialPortRec& APort)
{
    return APort.VID() != SkippedVendorID && APort.PID() != SkippedProductID && APort.ComNumber >= 0;
}

void AddSearchEngines(TSearchDeviceMulti& ASearch, const TSerialPorts& APorts, std::uint16_t AAnnouncementPort)
{
    ASearch.AddItem(std::make_unique<TSearchDeviceTCP>(AAnnouncementPort));
    for (const auto& Port : APorts)
        if (IsProbedSerialPort(Port))
            ASearch.AddItem(std::make_unique<TSearchDeviceSerial>(Port.ComNumber, SearchSerialTimeoutMs));
}

std::string ConnectionText(const TSearchDeviceRec& ARecord)
{
    if (ARecord.ConnectionType == ConnectionTypeSerial)
        return "COM" + std::to_string(ARecord.ComPortNumber) + ", " + std::to_string(ARecord.Baudrate);
    if (ARecord.ConnectionType == ConnectionTypeTCP)
        return ARecord.IPAddress + ":" + std::to_string(ARecord.TCPPort);
    return {};
}

std::vector<std::string> CollectAdapters()
{
    std::vector<std::string> Result;
    std::vector<std::string> Found;
    for (const char* Kind : {RNDISAdapterName, NCMAdapterName}) {
        EnumEnabledAdapters(Kind, Found);
        Result.insert(Result.end(), Found.begin(), Found.end());
    }
    return Result;
}

void ConnectDriverTo(TKassor& ADriver, const TSearchDeviceRec& ARecord)
{
    ADriver.Disconnect();
    ADriver.SetConnectionType(ARecord.ConnectionType);
    ADriver.SetProtocolType(DriverProtocol);
    ADriver.SetPlainTransferMode(FramedTransfer);
    ADriver.SetComNumber(ARecord.ComPortNumber);
    ADriver.SetIPAddress(ARecord.IPAddress);
    ADriver.SetUseIPAddress(true);
    ADriver.SetOFDExchangeSuspended(true);
    ADriver.SetTCPPort(ARecord.TCPPort);
    ADriver.SetPassword(DevicePassword());
    ADriver.SetBaudRate(TKassorBaudrate::BaudrateToCode(ARecord.Baudrate));
    ADriver.SetTimeout(IdentityTimeoutMs);
}

void IdentifyDevice(TKassor& ADriver, TController& AController, const TSearchDeviceRec& ARecord)
{
    AController.DeviceConnectionParams = ARecord;
    ConnectDriverTo(ADriver, ARecord);
    ReadIdentity(ADriver, AController.DeviceParams, ARecord);
}

void RunSearchNext(const std::function<void()>& ABody)
{
    GlobalLogFile().Debug("TfmSearchDevice.Next");
    try {
        ABody();
    } catch (const std::exception& E) {
        GlobalLogFile().Error(std::string("TfmSearchDevice.Next: ") + E.what());
        throw;
    }
}

void SelectDevice(TKassor& ADriver, TController& AController, const TSearchDeviceRec& ARecord)
{
    RunSearchNext([&] {
        ADriver.Disconnect();
        IdentifyDevice(ADriver, AController, ARecord);
    });
}
