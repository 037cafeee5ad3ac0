#include "cli/CliCommands.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/untController.h"
#include "engine/NetworkAdapterHelper.h"
#include "engine/SearchDevice.Page.h"
#include "engine/SetupEnvironment.h"
#include "engine/SetupWorkTask.h"
#include "engine/untDriver.h"
#include "flow/AddressPresenter.h"
#include "flow/FlowDialogs.h"
#include "flow/SelectWifiModePresenter.h"
#include "flow/SelectWorkTypePresenter.h"
#include "flow/Texts.h"
#include "flow/WifiPointPresenter.h"
#include "log/LogFile.h"

using nlohmann::json;
using namespace kktlink;

namespace {

// The search page polls its engines this often.
constexpr auto SearchPollInterval = std::chrono::milliseconds(100);
// How soon a stop signal reaches the setup task.
constexpr auto InterruptPollInterval = std::chrono::milliseconds(50);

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

// What the pages ask of their flow, for orvane-cli: the run's controller and driver, slow work run
// at once and its failure raised to the command, no buttons to set and no boxes to show (the
// command's own options answered every question already).
class TCliHost final : public IStepHost, private IFlowDialogs {
public:
    TController& Controller() override { return ::Controller(); }
    TKassor& Driver() override { return ::Driver(); }
    bool DriverAssigned() override { return ::DriverAssigned(); }
    IFlowDialogs& Dialogs() override { return *this; }
    void EnableNext(bool) override {}
    void EnablePrev(bool) override {}
    void EnableHome(bool) override {}
    void EnableSettings(bool) override {}
    void SetNextText(const std::string&) override {}
    void SetPrevText(const std::string&) override {}
    void SetNextAction(TButtonAction) override {}
    void SetPrevAction(TButtonAction) override {}
    void SetCaption(const std::string&, TColor) override {}
    void Next() override {}
    void RunTask(std::function<void()> AWork, TTaskDone ADone) override
    {
        std::exception_ptr Failure;
        try {
            AWork();
        } catch (...) {
            Failure = std::current_exception();
        }
        ADone(Failure);
    }
    bool RunGuarded(const std::function<void()>& AAction) override
    {
        AAction();
        return true;
    }

private:
    // Setting up from the command line is the confirmation.
    bool Query(const std::string&) override { return true; }
    bool ConfirmExit() override { return true; }
    void ShowError(const std::string& AMessage) override { throw EOrvaneError(AMessage); }
    void ShowMessage(const std::string&) override {}
    void ShowWarning(const std::string&, const std::string&) override {}
    bool RunAdapterDialog(TAdapterDialogPresenter&) override { return false; }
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
            FOut << texts::SearchRunning << std::endl;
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
            FOut << texts::SearchFinished << "\n";
            if (Found.Count() == 0)
                ReportNothingFound(Adapters, ManualStop);
        }
        return Found.Count() > 0 ? ExitSuccess : ExitFailure;
    }

    void ReportNothingFound(const std::vector<std::string>& AAdapters, bool AManualStop)
    {
        if (AAdapters.size() > 1)
            FErr << texts::SeveralAdapters << "\n";
        if (!AAdapters.empty()) {
            // The wizard would offer to give this adapter an address and search again.
            FErr << "USB network adapters of registers without a register found behind them:\n";
            for (const auto& Name : AAdapters)
                FErr << "  " << Name << "\n";
            return;
        }
        if (!AManualStop)
            FErr << texts::NoDeviceFound << "\n";
    }

    // The search page's Next for the register of the options; false when the wizard cannot set it
    // up (its identity is in the controller all the same).
    bool Select()
    {
        try {
            SelectDevice(Driver(), Controller(), FOptions.Device);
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
            TDriverDisconnect Guard(Driver());
            Controller().WorkType = Type;
            ReadInterfaceParams(Driver(), Controller());
            const auto& P = CurrentParams();
            json Item{{"dhcp", !P.isStatic},
                      {"address", IPAddressToStr(P.IP)},
                      {"mask", IPAddressToStr(P.Mask)},
                      {"gateway", IPAddressToStr(P.Gateway)}};
            if (Type == wtWifi) {
                // What the Wi-Fi pages read besides; the network's password stays in the register.
                Item["wifi_mode"] = ReadTableInteger(Driver(), stCommunication, CommunicationRow, cfWifiMode);
                Item["wifi_network"] = ReadTableString(Driver(), stCommunication, CommunicationRow, cfAccessPoint);
            }
            if (FOptions.Json) {
                Interfaces[WorkTypeName(Type)] = Item;
            } else {
                FOut << texts::WorkTypeTitle(Type) << ": "
                     << (P.isStatic ? texts::StaticAddress : texts::DynamicAddress) << "\n  " << texts::AddressLabel
                     << " " << IPAddressToStr(P.IP) << "\n  " << texts::MaskLabel << " " << IPAddressToStr(P.Mask)
                     << "\n  " << texts::GatewayLabel << " " << IPAddressToStr(P.Gateway) << "\n";
                if (Type == wtWifi)
                    FOut << "  Режим Wi-Fi: " << Item["wifi_mode"].get<int>() << "\n  " << texts::PointNameLabel << " "
                         << Item["wifi_network"].get<std::string>() << "\n";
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

    // The work type page: an interface this register does not offer is refused, Wi-Fi without its
    // module too.
    void ChooseWorkType()
    {
        TSelectWorkTypePresenter Page(FHost);
        Page.ShowOffers();
        Page.Select(FOptions.WorkType);
        if (Page.View().Selected != FOptions.WorkType)
            throw EOrvaneError(std::string("Этот тип ККТ не предлагает интерфейс ") +
                               texts::WorkTypeTitle(FOptions.WorkType));
        Page.Next();
    }

    // The Wi-Fi mode page; false for "Выключить Wi-Fi", after which no other page is asked.
    bool ChooseWifiMode()
    {
        TSelectWifiModePresenter Page(FHost);
        Page.ShowModes(*FOptions.WifiMode);
        Page.Next();
        return Controller().WiFiMode != WiFiModeOff;
    }

    // An address page, started as the window shows it and given the options' settings.
    void FillAddressPage(TAddressPageKind AKind)
    {
        TAddressPresenter Page(FHost, AKind);
        Page.FormShow();
        Page.SetStatic(!FOptions.Dhcp);
        Page.SetProxy(FOptions.Proxy.value_or(false));
        const auto& View = Page.View();
        Page.SetAddress(FOptions.Address.value_or(View.Address));
        Page.SetMask(FOptions.Mask.value_or(View.Mask));
        Page.SetGateway(FOptions.Gateway.value_or(View.Gateway));
        Page.Next();
    }

    // The Wi-Fi network page: the register's network unless the options name another.
    void FillWifiPoint()
    {
        TWifiPointPresenter Page(FHost);
        Page.FormShow();
        if (FOptions.WifiNetwork)
            Page.SetName(*FOptions.WifiNetwork);
        if (FOptions.WifiPassword)
            Page.SetPassword(*FOptions.WifiPassword);
        Page.Next();
    }

    // The pages after the work type, in the order the wizard shows them for the options' choices.
    void FillPages()
    {
        switch (FOptions.WorkType) {
        case wtNCM:
            return FillAddressPage(TAddressPageKind::akNCM);
        case wtRNDIS:
            return FillAddressPage(TAddressPageKind::akRNDIS);
        case wtEthernet:
            return FillAddressPage(TAddressPageKind::akEthernet);
        case wtWifi:
            if (!ChooseWifiMode())
                return;
            if (Controller().WiFiMode != WiFiModeAccessPoint)
                FillAddressPage(TAddressPageKind::akWifi);
            return FillWifiPoint();
        case wtUnknown:
            break;
        }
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
        ChooseWorkType();
        FillPages();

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
        Task.Execute(Controller(), Driver());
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
            Result[State.Succeeded() ? "text" : "error"] =
                State.Succeeded() ? std::string(texts::ResultSucceeded) : State.FailedInfo();
            FOut << Result.dump() << "\n";
        } else if (State.Succeeded()) {
            FOut << texts::ResultSucceeded << "\n";
        } else {
            FOut << texts::ResultFailed << State.FailedInfo() << "\n";
        }
        return State.Succeeded() ? ExitSuccess : ExitFailure;
    }

    TCliHost FHost;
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
