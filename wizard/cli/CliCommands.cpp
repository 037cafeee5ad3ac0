#include "cli/CliCommands.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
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
#include "log/LogFileIo.h"
#include "platform/Utf8Path.h"
#include "platform/Utf8Text.h"

using nlohmann::json;
using namespace kktlink;

namespace {

// The search page polls its engines this often.
constexpr auto SearchPollInterval = std::chrono::milliseconds(100);
// How soon a stop signal reaches the setup task.
constexpr auto InterruptPollInterval = std::chrono::milliseconds(50);

// One JSON line. Every text from outside was made valid UTF-8 where it entered; should one slip
// through, the same replacement character stands in for its bad bytes rather than the whole
// result being lost to a failure of the output.
std::string JsonLine(const json& AValue)
{
    return AValue.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Why the log file cannot be written, found by opening it as the log itself does (its folder made
// when missing, the file created or appended to); nothing when it can.
std::optional<std::string> LogFileProblem(const std::string& AFileName)
{
    std::error_code error;
    if (std::filesystem::is_directory(platform::PathFromUtf8(AFileName), error))
        return std::string("it is a folder");
    const auto folder = logfile_io::ExtractFileDir(AFileName);
    if (!folder.empty() && !logfile_io::DirectoryExists(folder))
        logfile_io::CreateDir(folder);
    errno = 0;
    const auto handle = logfile_io::OpenLog(AFileName);
    if (handle != logfile_io::InvalidHandle) {
        logfile_io::CloseLog(handle);
        return std::nullopt;
    }
    const int reason = errno;
    return reason != 0 ? std::generic_category().message(reason) : std::string("it cannot be opened for writing");
}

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
        } catch (const std::exception& e) {
            FreeDriver();
            throw EDriverMissing(e.what());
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
        FRunner.Start(std::move(AWork), std::move(ADone));
    }
    bool RunGuarded(const std::function<void()>& AAction) override
    {
        AAction();
        return true;
    }

private:
    // Setting up from the command line is the confirmation: every question is answered going on;
    // an error box ends the command with its text.
    TBoxAnswer ShowBox(const TBox& ABox) override
    {
        if (ABox.Icon == TBoxIcon::biError)
            throw EOrvaneError(ABox.Text);
        return ABox.Buttons == TBoxButtons::bbYesNo ? TBoxAnswer::bnYes : TBoxAnswer::bnOk;
    }
    bool RunAdapterDialog(TAdapterDialogPresenter&) override { return false; }

    TInlineTaskRunner FRunner;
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
    json result{{"name", ARecord.Name},
                {"model_id", ARecord.ModelID},
                {"serial_number", ARecord.SerialNumber},
                {"connection_type", ARecord.ConnectionType},
                {"connection", ConnectionText(ARecord)}};
    if (ARecord.ConnectionType == ConnectionTypeSerial) {
        result["com"] = ARecord.ComPortNumber;
        result["baud"] = ARecord.Baudrate;
    } else {
        result["ip"] = ARecord.IPAddress;
        result["port"] = ARecord.TCPPort;
    }
    return result;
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
        } catch (const EDriverMissing& e) {
            return Failure(e.what(), ExitNoDriver);
        } catch (const std::exception& e) {
            return Failure(e.what(), ExitFailure);
        } catch (...) {
            return Failure(UnknownFailure, ExitFailure);
        }
        return ExitFailure;
    }

private:
    static constexpr const char* UnknownFailure = "Неизвестная ошибка";

    // Reporting a failure must not fail in turn: the message may come from anything that raised.
    int Failure(const std::string& AMessage, int AExitCode) noexcept
    {
        try {
            const auto message = platform::ValidUtf8(AMessage);
            if (FOptions.Json)
                FOut << JsonLine(json{{"error", message}}) << "\n";
            else
                FErr << message << "\n";
        } catch (...) {
            // Nothing is left to say it with; the exit status still tells the script.
        }
        return AExitCode;
    }

    TSerialPorts PortsToProbe() const
    {
        TSerialPorts ports;
        if (FOptions.NoSerial)
            return ports;
        if (FOptions.Ports.empty()) {
            ports.EnumerateSerialPorts();
            return ports;
        }
        // The engineer named the ports: each is probed, whatever the PC says of it.
        std::vector<TSerialDeviceEntry> named;
        for (const auto number : FOptions.Ports)
            named.push_back({"COM" + std::to_string(number) + " (COM" + std::to_string(number) + ")", ""});
        ports.Assign(named);
        return ports;
    }

    int Search()
    {
        TSearchDeviceMulti engines;
        AddSearchEngines(engines, PortsToProbe(), FOptions.AnnouncePort);
        TSearchDeviceRecList found;
        bool manualStop = false;
        auto collect = [&] {
            for (std::size_t i = 0; i < engines.Count(); ++i)
                for (const auto& record : engines[i].Devices())
                    if (found.AddItemUnique(record) && !FOptions.Json)
                        FOut << DeviceLine(record) << std::endl;
        };
        if (!FOptions.Json)
            FOut << texts::SearchRunning << std::endl;
        engines.Start();
        for (;;) {
            collect();
            if (engines.Finished())
                break;
            if (FInterrupted && !manualStop) {
                // As the page's stop button: the search ends and says nothing of an empty list.
                manualStop = true;
                engines.Stop();
                break;
            }
            std::this_thread::sleep_for(SearchPollInterval);
        }
        engines.Stop();
        collect();

        std::vector<std::string> adapters;
        if (found.Count() == 0)
            adapters = CollectAdapters();
        if (FOptions.Json) {
            json devices = json::array();
            for (const auto& record : found)
                devices.push_back(DeviceJson(record));
            FOut << JsonLine(json{{"devices", devices}, {"adapters", adapters}, {"stopped", manualStop}}) << "\n";
        } else {
            FOut << texts::SearchFinished << "\n";
            if (found.Count() == 0)
                ReportNothingFound(adapters, manualStop);
        }
        return found.Count() > 0 ? ExitSuccess : ExitFailure;
    }

    void ReportNothingFound(const std::vector<std::string>& AAdapters, bool AManualStop)
    {
        if (AAdapters.size() > 1)
            FErr << texts::SeveralAdapters << "\n";
        if (!AAdapters.empty()) {
            // The wizard would offer to give this adapter an address and search again.
            FErr << "USB network adapters of registers without a register found behind them:\n";
            for (const auto& name : AAdapters)
                FErr << "  " << name << "\n";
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
        const auto& p = Controller().DeviceParams;
        return json{
            {"device", DeviceJson(Controller().DeviceConnectionParams)},
            {"firmware", {{"version", p.FirmwareVer}, {"date", DateText(p.FirmwareDate)}, {"build", p.FirmwareBuild}}},
            {"uin", p.UIN},
            {"serial_number", p.SerialNumber},
            {"device_type", DeviceTypeName(p.GetDeviceType())},
            {"supported", p.IsSupported()}};
    }

    void PrintIdentity()
    {
        const auto& p = Controller().DeviceParams;
        FOut << "ККТ: " << ConnectionText(Controller().DeviceConnectionParams) << "\n"
             << "Версия прошивки: " << DateText(p.FirmwareDate) << " [" << p.FirmwareVer << "], сборка "
             << p.FirmwareBuild << "\n"
             << "УИН: " << p.UIN << "\n"
             << "Заводской номер: " << p.SerialNumber << "\n"
             << "Тип устройства: " << DeviceTypeName(p.GetDeviceType()) << "\n";
    }

    int Identify()
    {
        TDriverInstance instance;
        const bool supported = Select();
        if (FOptions.Json) {
            auto result = IdentityJson();
            if (!supported)
                result["error"] = EDeviceNotSupported().what();
            FOut << JsonLine(result) << "\n";
        } else {
            PrintIdentity();
            if (!supported)
                FErr << EDeviceNotSupported().what() << "\n";
        }
        return supported ? ExitSuccess : ExitFailure;
    }

    int Read()
    {
        TDriverInstance instance;
        if (!Select())
            throw EDeviceNotSupported();
        const auto offered = OfferedWorkTypes(Controller().DeviceParams.GetDeviceType());
        const auto types = FOptions.ReadTypes.empty() ? offered : FOptions.ReadTypes;
        json interfaces = json::object();
        for (const auto type : types) {
            TDriverDisconnect guard(Driver());
            Controller().WorkType = type;
            ReadInterfaceParams(Driver(), Controller());
            const auto& p = CurrentParams();
            json item{{"dhcp", !p.isStatic},
                      {"address", IPAddressToStr(p.IP)},
                      {"mask", IPAddressToStr(p.Mask)},
                      {"gateway", IPAddressToStr(p.Gateway)}};
            if (type == wtWifi) {
                // What the Wi-Fi pages read besides; the network's password stays in the register.
                item["wifi_mode"] = ReadTableInteger(Driver(), stCommunication, CommunicationRow, cfWifiMode);
                item["wifi_network"] = ReadTableString(Driver(), stCommunication, CommunicationRow, cfAccessPoint);
            }
            if (FOptions.Json) {
                interfaces[WorkTypeName(type)] = item;
            } else {
                FOut << texts::WorkTypeTitle(type) << ": "
                     << (p.isStatic ? texts::StaticAddress : texts::DynamicAddress) << "\n  " << texts::AddressLabel
                     << " " << IPAddressToStr(p.IP) << "\n  " << texts::MaskLabel << " " << IPAddressToStr(p.Mask)
                     << "\n  " << texts::GatewayLabel << " " << IPAddressToStr(p.Gateway) << "\n";
                if (type == wtWifi)
                    FOut << "  Режим Wi-Fi: " << item["wifi_mode"].get<int>() << "\n  " << texts::PointNameLabel << " "
                         << item["wifi_network"].get<std::string>() << "\n";
            }
        }
        if (FOptions.Json)
            FOut << JsonLine(json{{"device_type", DeviceTypeName(Controller().DeviceParams.GetDeviceType())},
                                  {"interfaces", interfaces}})
                 << "\n";
        return ExitSuccess;
    }

    static TInterfaceParams& CurrentParams() { return Controller().WorkTypeParams(); }

    // The work type page: an interface this register does not offer is refused, Wi-Fi without its
    // module too.
    void ChooseWorkType()
    {
        TSelectWorkTypePresenter page(FHost);
        page.ShowOffers();
        page.Select(FOptions.WorkType);
        if (page.View().Selected != FOptions.WorkType)
            throw EOrvaneError(std::string("Этот тип ККТ не предлагает интерфейс ") +
                               texts::WorkTypeTitle(FOptions.WorkType));
        page.Next();
    }

    // The Wi-Fi mode page; false for "Выключить Wi-Fi", after which no other page is asked.
    bool ChooseWifiMode()
    {
        TSelectWifiModePresenter page(FHost);
        page.ShowModes(*FOptions.WifiMode);
        page.Next();
        return Controller().WiFiMode != WiFiModeOff;
    }

    // An address page, started as the window shows it and given the options' settings.
    void FillAddressPage(TAddressPageKind AKind)
    {
        TAddressPresenter page(FHost, AKind);
        page.FormShow();
        page.SetStatic(!FOptions.Dhcp);
        page.SetProxy(FOptions.Proxy.value_or(false));
        const auto& view = page.View();
        page.SetAddress(FOptions.Address.value_or(view.Address));
        page.SetMask(FOptions.Mask.value_or(view.Mask));
        page.SetGateway(FOptions.Gateway.value_or(view.Gateway));
        page.Next();
    }

    // The Wi-Fi network page: the register's network unless the options name another.
    void FillWifiPoint()
    {
        TWifiPointPresenter page(FHost);
        page.FormShow();
        if (FOptions.WifiNetwork)
            page.SetName(*FOptions.WifiNetwork);
        if (FOptions.WifiPassword)
            page.SetPassword(*FOptions.WifiPassword);
        page.Next();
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
            FOut << JsonLine(json{{"status", AText}}) << std::endl;
        else
            FOut << AText << std::endl;
    }

    int Setup()
    {
        TDriverInstance instance;
        if (!Select())
            throw EDeviceNotSupported();
        ChooseWorkType();
        FillPages();

        // The task outlives neither: it is destroyed (and its worker waited for) first.
        std::mutex outputLock;
        std::string shown;
        TSetupEnvironment environment(FOptions.AnnouncePort);
        TSetupWorkTask task(environment);
        task.State().SetOnText([&](const std::string& AText) {
            std::lock_guard guard(outputLock);
            if (AText.empty() || AText == shown)
                return;
            shown = AText;
            PrintStatus(AText);
        });
        task.Execute(Controller(), Driver());
        while (!task.State().Completed()) {
            if (FInterrupted) {
                // As the progress page's "Прервать": returns once the task has ended.
                task.Stop();
                break;
            }
            std::this_thread::sleep_for(InterruptPollInterval);
        }
        const auto& state = task.State();
        std::lock_guard guard(outputLock);
        if (FOptions.Json) {
            json result{{"succeeded", state.Succeeded()}};
            result[state.Succeeded() ? "text" : "error"] =
                state.Succeeded() ? std::string(texts::ResultSucceeded) : state.FailedInfo();
            FOut << JsonLine(result) << "\n";
        } else if (state.Succeeded()) {
            FOut << texts::ResultSucceeded << "\n";
        } else {
            FOut << texts::ResultFailed << state.FailedInfo() << "\n";
        }
        return state.Succeeded() ? ExitSuccess : ExitFailure;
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
        // The log is the engineer's extra: the command runs without it, but says so.
        if (const auto problem = LogFileProblem(AOptions.LogFile))
            AErr << platform::ValidUtf8("orvane-cli: the log is not written to " + AOptions.LogFile + ": " + *problem)
                 << "\n";
        GlobalLogFile().SetFileName(AOptions.LogFile);
        GlobalLogFile().SetEnabled(true);
    }
    return TCommandRunner(AOptions, AInterrupted, AOut, AErr).Run();
}
