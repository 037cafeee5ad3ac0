#include "cli/CliCommands.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "log/LogFile.h"
#include "engine/SearchDevice.Page.h"
#include "engine/NetworkAdapterHelper.h"
#include "engine/SetupEnvironment.h"
#include "engine/SetupWorkTask.h"
#include "engine/untDriver.h"
#include "core/untController.h"

using nlohmann::json;
using namespace kkttables;

namespace {

// The search page polls its engines this often.
constexpr auto SearchPollInterval = std::chrono::milliseconds(100);
// How soon a stop signal reaches the setup task.
constexpr auto InterruptPollInterval = std::chrono::milliseconds(50);

constexpr const char* SearchFinishedText = "Поиск завершен";
constexpr const char* SetupSucceededText = "Настройка ККТ успешно завершена";
constexpr const char* SetupFailedText = "Ошибка: ";
constexpr const char* NoWifiModuleText = "В данном устройстве отсутствует Wi-Fi модуль";

class EDriverMissing : public EOrvaneError {
public:
    using EOrvaneError::EOrvaneError;
};

// The shared driver for the command's run, freed however it ends.
class TDriverInstance {
public:
    TDriverInstance()
    {
        try {
            CreateDriver();
        } catch (const std::exception& E) {
            FreeDriver();
            throw EDriverMissing(E.what());
        }
    }
    ~TDriverInstance() { FreeDriver(); }
    TDriverInstance(const TDriverInstance&) = delete;
    TDriverInstance& operator=(const TDriverInstance&) = delete;
};

class TDisconnectOnExit {
public:
    TDisconnectOnExit() = default;
    ~TDisconnectOnExit()
    {
        try {
            Driver().Disconnect();
        } catch (...) {
            // What the command did is reported already; closing the link cannot change it.
        }
    }
    TDisconnectOnExit(const TDisconnectOnExit&) = delete;
    TDisconnectOnExit& operator=(const TDisconnectOnExit&) = delete;
};

const char* WorkTypeName(TWorkType AType)
{
    switch (AType) {
    case wtNCM:
        return "ncm";
    case wtRNDIS:
        return "rndis";
    case wtEthernet:
        return "ethernet";
    case wtWifi:
        return "wifi";
    case wtUnknown:
        break;
    }
    return "unknown";
}

// The interface names as the work type page lists them.
const char* WorkTypeTitle(TWorkType AType)
{
    switch (AType) {
    case wtNCM:
        return "NCM";
    case wtRNDIS:
        return "RNDIS";
    case wtEthernet:
        return "Ethernet";
    case wtWifi:
        return "Wi-Fi";
    case wtUnknown:
        break;
    }
    return "";
}

const char* DeviceTypeName(TDeviceType AType)
{
    switch (AType) {
    case dtNXP:
        return "nxp";
    case dtMH:
        return "mh";
    case dtW:
        return "w";
    case dtUnknown:
        break;
    }
    return "unknown";
}

// The interfaces the work type page offers for a register of AType, in its order.
std::vector<TWorkType> OfferedWorkTypes(TDeviceType AType)
{
    switch (AType) {
    case dtNXP:
        return {wtRNDIS, wtEthernet};
    case dtMH:
        return {wtNCM, wtRNDIS, wtEthernet};
    case dtW:
        return {wtNCM, wtRNDIS, wtEthernet, wtWifi};
    case dtUnknown:
        break;
    }
    return {};
}

std::string DateText(const std::chrono::year_month_day& ADate)
{
    char Buffer[16];
    std::snprintf(Buffer, sizeof(Buffer), "%02u.%02u.%04d", static_cast<unsigned>(ADate.day()),
                  static_cast<unsigned>(ADate.month()), static_cast<int>(ADate.year()));
    return Buffer;
}

json DeviceJson(const TSearchDeviceRec& ARecord)
{
    json Result{{"name", ARecord.Name},
                {"model_id", ARecord.ModelID},
                {"serial_number", ARecord.SerialNumber},
                {"connection_type", ARecord.ConnectionType},
                {"connection", ConnectionText(ARecord)}};
    if (ARecord.ConnectionType == ConnectionTypeSerial) {
        Result["com"] = ARecord.ComPortNumber;
        Result["baud"] = ARecord.Baudrate;
    } else {
        Result["ip"] = ARecord.IPAddress;
        Result["port"] = ARecord.TCPPort;
    }
    return Result;
}

// One line per register, as the search page's three columns.
std::string DeviceLine(const TSearchDeviceRec& ARecord)
{
    return ARecord.Name + "\t" + ARecord.SerialNumber + "\t" + ConnectionText(ARecord);
}

class TCommandRunner {
public:
    TCommandRunner(const TCliOptions& AOptions, const std::atomic<bool>& AInterrupted, std::ostream& AOut,
                   std::ostream& AErr)
        : FOptions(AOptions), FInterrupted(AInterrupted), FOut(AOut), FErr(AErr)
    {
    }

    int Run()
    {
        try {
            switch (FOptions.Command) {
            case ccSearch:
                return Search();
            case ccIdentify:
                return Identify();
            case ccRead:
                return Read();
            case ccSetup:
                return Setup();
            }
        } catch (const EDriverMissing& E) {
            return Failure(E.what(), ExitNoDriver);
        } catch (const std::exception& E) {
            return Failure(E.what(), ExitFailure);
        }
        return ExitFailure;
    }

private:
    int Failure(const std::string& AMessage, int AExitCode)
    {
        if (FOptions.Json)
            FOut << json{{"error", AMessage}}.dump() << "\n";
        else
            FErr << AMessage << "\n";
        return AExitCode;
    }

    TSerialPorts PortsToProbe() const
    {
        TSerialPorts Ports;
        if (FOptions.NoSerial)
            return Ports;
        if (FOptions.Ports.empty()) {
            Ports.EnumerateSerialPorts();
            return Ports;
        }
        // The engineer named the ports: each is probed, whatever the PC says of it.
        std::vector<TSerialDeviceEntry> Named;
        for (const auto Number : FOptions.Ports)
            Named.push_back({"COM" + std::to_string(Number) + " (COM" + std::to_string(Number) + ")", ""});
        Ports.Assign(Named);
        return Ports;
    }

    int Search()
    {
        TSearchDeviceMulti Engines;
        AddSearchEngines(Engines, PortsToProbe(), FOptions.AnnouncePort);
        TSearchDeviceRecList Found;
        bool ManualStop = false;
        auto Collect = [&] {
            for (std::size_t I = 0; I < Engines.Count(); ++I)
                for (const auto& Record : Engines[I].Devices())
                    if (Found.AddItemUnique(Record) && !FOptions.Json)
                        FOut << DeviceLine(Record) << std::endl;
        };
        if (!FOptions.Json)
            FOut << "Поиск подключенных ККТ ..." << std::endl;
        Engines.Start();
        for (;;) {
            Collect();
            if (Engines.Finished())
                break;
            if (FInterrupted && !ManualStop) {
                // As the page's stop button: the search ends and says nothing of an empty list.
                ManualStop = true;
                Engines.Stop();
                break;
            }
            std::this_thread::sleep_for(SearchPollInterval);
        }
        Engines.Stop();
        Collect();

        std::vector<std::string> Adapters;
        if (Found.Count() == 0)
            Adapters = CollectAdapters();
        if (FOptions.Json) {
            json Devices = json::array();
            for (const auto& Record : Found)
                Devices.push_back(DeviceJson(Record));
            FOut << json{{"devices", Devices}, {"adapters", Adapters}, {"stopped", ManualStop}}.dump() << "\n";
        } else {
            FOut << SearchFinishedText << "\n";
            if (Found.Count() == 0)
                ReportNothingFound(Adapters, ManualStop);
        }
        return Found.Count() > 0 ? ExitSuccess : ExitFailure;
    }

    void ReportNothingFound(const std::vector<std::string>& AAdapters, bool AManualStop)
    {
        if (AAdapters.size() > 1)
            FErr << SeveralAdaptersWarning << "\n";
        if (!AAdapters.empty()) {
            // The wizard would offer to give this adapter an address and search again.
            FErr << "USB network adapters of registers without a register found behind them:\n";
            for (const auto& Name : AAdapters)
                FErr << "  " << Name << "\n";
            return;
        }
        if (!AManualStop)
            FErr << NoDeviceFoundMessage << "\n";
    }

    // The search page's Next for the register of the options; false when the wizard cannot set it
    // up (its identity is in the controller all the same).
    bool Select()
    {
        try {
            SelectDevice(FOptions.Device);
        } catch (const EDeviceNotSupported&) {
            return false;
        }
        return true;
    }

    json IdentityJson() const
    {
        const auto& P = Controller().DeviceParams;
        return json{
            {"device", DeviceJson(Controller().DeviceConnectionParams)},
            {"firmware", {{"version", P.FirmwareVer}, {"date", DateText(P.FirmwareDate)}, {"build", P.FirmwareBuild}}},
            {"uin", P.UIN},
            {"serial_number", P.SerialNumber},
            {"device_type", DeviceTypeName(P.GetDeviceType())},
            {"supported", P.IsSupported()}};
    }

    void PrintIdentity()
    {
        const auto& P = Controller().DeviceParams;
        FOut << "ККТ: " << ConnectionText(Controller().DeviceConnectionParams) << "\n"
             << "Версия прошивки: " << DateText(P.FirmwareDate) << " [" << P.FirmwareVer << "], сборка "
             << P.FirmwareBuild << "\n"
             << "УИН: " << P.UIN << "\n"
             << "Заводской номер: " << P.SerialNumber << "\n"
             << "Тип устройства: " << DeviceTypeName(P.GetDeviceType()) << "\n";
    }

    int Identify()
    {
        TDriverInstance Instance;
        const bool Supported = Select();
        if (FOptions.Json) {
            auto Result = IdentityJson();
            if (!Supported)
                Result["error"] = EDeviceNotSupported().what();
            FOut << Result.dump() << "\n";
        } else {
            PrintIdentity();
            if (!Supported)
                FErr << EDeviceNotSupported().what() << "\n";
        }
        return Supported ? ExitSuccess : ExitFailure;
    }

    int Read()
    {
        TDriverInstance Instance;
        if (!Select())
            throw EDeviceNotSupported();
        const auto Offered = OfferedWorkTypes(Controller().DeviceParams.GetDeviceType());
        const auto Types = FOptions.ReadTypes.empty() ? Offered : FOptions.ReadTypes;
        json Interfaces = json::object();
        for (const auto Type : Types) {
            TDisconnectOnExit Guard;
            Controller().WorkType = Type;
            ReadInterfaceParams();
            const auto& P = CurrentParams();
            json Item{{"dhcp", !P.isStatic},
                      {"address", IPAddressToStr(P.IP)},
                      {"mask", IPAddressToStr(P.Mask)},
                      {"gateway", IPAddressToStr(P.Gateway)}};
            if (Type == wtWifi) {
                // What the Wi-Fi pages read besides; the network's password stays in the register.
                Item["wifi_mode"] = ReadTableInteger(CommunicationTable, FirstRow, WifiModeField);
                Item["wifi_network"] = ReadTableString(CommunicationTable, FirstRow, PointNameField);
            }
            if (FOptions.Json) {
                Interfaces[WorkTypeName(Type)] = Item;
            } else {
                FOut << WorkTypeTitle(Type) << ": " << (P.isStatic ? "Статический IP адрес" : "Динамический IP (DHCP)")
                     << "\n  IP адрес: " << IPAddressToStr(P.IP) << "\n  Маска: " << IPAddressToStr(P.Mask)
                     << "\n  Шлюз: " << IPAddressToStr(P.Gateway) << "\n";
                if (Type == wtWifi)
                    FOut << "  Режим Wi-Fi: " << Item["wifi_mode"].get<int>()
                         << "\n  Имя точки доступа: " << Item["wifi_network"].get<std::string>() << "\n";
            }
        }
        if (FOptions.Json)
            FOut << json{{"device_type", DeviceTypeName(Controller().DeviceParams.GetDeviceType())},
                         {"interfaces", Interfaces}}
                        .dump()
                 << "\n";
        return ExitSuccess;
    }

    static TInterfaceParams& CurrentParams() { return Controller().WorkTypeParams(); }

    // What the work type page refuses: an interface this register does not offer, Wi-Fi without
    // its module.
    void CheckWorkType()
    {
        const auto Type = FOptions.WorkType;
        const auto Offered = OfferedWorkTypes(Controller().DeviceParams.GetDeviceType());
        if (std::find(Offered.begin(), Offered.end(), Type) == Offered.end())
            throw EOrvaneError(std::string("Этот тип ККТ не предлагает интерфейс ") + WorkTypeTitle(Type));
        if (Type != wtWifi)
            return;
        std::int32_t WifiState = 0;
        {
            TDisconnectOnExit Guard;
            WifiState = ReadTableInteger(CommunicationTable, FirstRow, WifiStateField);
        }
        if (WifiState == WifiNoModule)
            throw EOrvaneError(NoWifiModuleText);
    }

    // The parameter pages' work: the controller's record of the interface, from the factory
    // defaults (or, for a Wi-Fi client, the register's current settings) and the options.
    void FillController()
    {
        auto& C = Controller();
        C.WorkType = FOptions.WorkType;
        if (FOptions.WorkType == wtWifi) {
            C.WiFiMode = *FOptions.WifiMode;
            if (C.WiFiMode == WiFiModeOff)
                return;
            TDisconnectOnExit Guard;
            if (C.WiFiMode != WiFiModeAccessPoint)
                ReadInterfaceParams();
            C.WifiParams.PointName = FOptions.WifiNetwork
                                         ? *FOptions.WifiNetwork
                                         : ReadTableString(CommunicationTable, FirstRow, PointNameField);
            C.WifiParams.PointPassword = FOptions.WifiPassword
                                             ? *FOptions.WifiPassword
                                             : ReadTableString(CommunicationTable, FirstRow, PointPasswordField);
        }
        auto& P = CurrentParams();
        switch (FOptions.WorkType) {
        case wtNCM:
        case wtRNDIS:
            P.isStatic = true;
            P.SocksEnabled = true;
            if (FOptions.WorkType == wtRNDIS)
                P.Gateway = *ParseIPAddress(DefaultAdapterAddress());
            break;
        default:
            P.isStatic = !FOptions.Dhcp;
            P.SocksEnabled = FOptions.Proxy.value_or(false);
            break;
        }
        P.IP = FOptions.Address.value_or(P.IP);
        P.Mask = FOptions.Mask.value_or(P.Mask);
        P.Gateway = FOptions.Gateway.value_or(P.Gateway);
    }

    void PrintStatus(const std::string& AText)
    {
        if (FOptions.Json)
            FOut << json{{"status", AText}}.dump() << std::endl;
        else
            FOut << AText << std::endl;
    }

    int Setup()
    {
        TDriverInstance Instance;
        if (!Select())
            throw EDeviceNotSupported();
        CheckWorkType();
        FillController();

        // The task outlives neither: it is destroyed (and its worker waited for) first.
        std::mutex OutputLock;
        std::string Shown;
        TSetupEnvironment Environment(FOptions.AnnouncePort);
        TSetupWorkTask Task(Environment);
        Task.State().SetOnText([&](const std::string& AText) {
            std::lock_guard Guard(OutputLock);
            if (AText.empty() || AText == Shown)
                return;
            Shown = AText;
            PrintStatus(AText);
        });
        Task.Execute();
        while (!Task.State().Completed()) {
            if (FInterrupted) {
                // As the progress page's "Прервать": returns once the task has ended.
                Task.Stop();
                break;
            }
            std::this_thread::sleep_for(InterruptPollInterval);
        }
        const auto& State = Task.State();
        std::lock_guard Guard(OutputLock);
        if (FOptions.Json) {
            json Result{{"succeeded", State.Succeeded()}};
            Result[State.Succeeded() ? "text" : "error"] = State.Succeeded() ? SetupSucceededText : State.FailedInfo();
            FOut << Result.dump() << "\n";
        } else if (State.Succeeded()) {
            FOut << SetupSucceededText << "\n";
        } else {
            FOut << SetupFailedText << State.FailedInfo() << "\n";
        }
        return State.Succeeded() ? ExitSuccess : ExitFailure;
    }

    const TCliOptions& FOptions;
    const std::atomic<bool>& FInterrupted;
    std::ostream& FOut;
    std::ostream& FErr;
};

} // namespace

int RunCliCommand(const TCliOptions& AOptions, const std::atomic<bool>& AInterrupted, std::ostream& AOut,
                  std::ostream& AErr)
{
    if (!AOptions.LogFile.empty()) {
        GlobalLogFile().SetFileName(AOptions.LogFile);
        GlobalLogFile().SetEnabled(true);
    }
    return TCommandRunner(AOptions, AInterrupted, AOut, AErr).Run();
}
