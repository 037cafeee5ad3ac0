/*
 * Builds a device search from the network engine and the serial ports worth probing, formats a
 * found register's link, collects the USB network adapters to offer, and identifies the chosen
 * register. IdentifyDevice stores the record, ConnectDriverTo applies every link setting, and
 * ReadIdentity then queries the register under a guard that disconnects on the way out.
 * SelectDevice wraps this in RunSearchNext, so a failure is logged before it propagates.
 */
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

// Each driver call is checked through CheckDriverResult, so a failure raises before any later
// field is read. The support check runs last, after the logging, so an unsupported register still
// leaves its details in the log.
void ReadIdentity(TKassor& ADriver, TDeviceParamsRec& AParams, const TSearchDeviceRec& ARecord)
{
    auto& d = ADriver;
    // The guard disconnects the driver however this function leaves, also when a check raises.
    TDriverDisconnect guard(d);
    auto& params = AParams;
    CheckDriverResult(d, GetECRStatusWithRecovery(d));
    params.FirmwareVer = d.ECRSoftVersion();
    params.FirmwareDate = d.ECRSoftDate();
    params.FirmwareBuild = d.ECRBuild();

    d.SetTableNumber(kktlink::stIdentity);
    d.SetRowNumber(kktlink::IdentityRow);
    d.SetFieldNumber(kktlink::ifUIN);
    CheckDriverResult(d, d.ReadTable());
    params.UIN = d.ValueOfFieldString();

    CheckDriverResult(d, d.ReadSerialNumber());
    params.SerialNumber = d.SerialNumber();

    auto& log = GlobalLogFile();
    log.Debug("Device found: " + ARecord.Name);
    log.Debug("  UIN   : " + params.UIN);
    log.Debug("  Serial: " + params.SerialNumber);
    log.Debug("  FW    : " + params.FirmwareVer + DateText(params.FirmwareDate));
    log.Debug("  IP    : " + ARecord.IPAddress);
    log.Debug("  Port  : " + std::to_string(ARecord.TCPPort));
    log.Debug("  COM   : " + std::to_string(ARecord.ComPortNumber));
    log.Debug("  Baud  : " + std::to_string(ARecord.Baudrate));
    log.Debug("  Conn  : " + std::to_string(ARecord.ConnectionType));

    if (!params.IsSupported())
        throw EDeviceNotSupported();
}

} // namespace

const char* const SeveralAdaptersWarning =
    "В системе обнаружено более одного \r\nсетевого адаптера, связанного с ККТ.\r\n"
    "Оставьте включенным только одно устройство.";
const char* const NoDeviceFoundMessage = "ККТ не найдено.\r\nПроверьте подключение ККТ к ПК и повторите поиск";

EDeviceNotSupported::EDeviceNotSupported() : EOrvaneError("Данное устройство не поддерживается программой")
{
}

bool IsProbedSerialPort(const TSerialPortRec& APort)
{
    // All three conditions must hold. A port is skipped when either ID matches or its COM number
    // is negative, so VID 0x0E8D is skipped with any PID.
    return APort.VID() != SkippedVendorID && APort.PID() != SkippedProductID && APort.ComNumber >= 0;
}

void AddSearchEngines(TSearchDeviceMulti& ASearch, const TSerialPorts& APorts, std::uint16_t AAnnouncementPort)
{
    // The network engine is added first, so it comes before every serial probe in ASearch.
    ASearch.AddItem(std::make_unique<TSearchDeviceTCP>(AAnnouncementPort));
    for (const auto& port : APorts)
        if (IsProbedSerialPort(port))
            ASearch.AddItem(std::make_unique<TSearchDeviceSerial>(port.ComNumber, SearchSerialTimeoutMs));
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
    std::vector<std::string> result;
    std::vector<std::string> found;
    // found is handed to EnumEnabledAdapters for each kind in turn, and its contents are appended
    // after each call, so RNDIS adapters come before NCM ones.
    for (const char* kind : {RNDISAdapterName, NCMAdapterName}) {
        EnumEnabledAdapters(kind, found);
        result.insert(result.end(), found.begin(), found.end());
    }
    return result;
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
    // The rate is passed as the driver's code; a rate without a code is sent as the code for
    // 115200.
    ADriver.SetBaudRate(TKassorBaudrate::BaudrateToCode(ARecord.Baudrate));
    ADriver.SetTimeout(IdentityTimeoutMs);
}

void IdentifyDevice(TKassor& ADriver, TController& AController, const TSearchDeviceRec& ARecord)
{
    // The record is stored before connecting, so the controller holds it even when identification
    // raises.
    AController.DeviceConnectionParams = ARecord;
    ConnectDriverTo(ADriver, ARecord);
    ReadIdentity(ADriver, AController.DeviceParams, ARecord);
}

void RunSearchNext(const std::function<void()>& ABody)
{
    GlobalLogFile().Debug("TfmSearchDevice.Next");
    try {
        ABody();
    } catch (const std::exception& e) {
        GlobalLogFile().Error(std::string("TfmSearchDevice.Next: ") + e.what());
        // The exception is rethrown unchanged after logging, so callers still see its type, such
        // as EDeviceNotSupported.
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
