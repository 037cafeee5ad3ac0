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

#include "cli/CliDoctor.h"
#include "cli/CliHost.h"
#include "core/Abort.h"
#include "core/untController.h"
#include "engine/SearchDevice.Page.h"
#include "engine/SetupEnvironment.h"
#include "engine/SetupWorkTask.h"
#include "engine/untDriver.h"
#include "flow/AddressPresenter.h"
#include "flow/CheckProxyPresenter.h"
#include "flow/DriverSession.h"
#include "flow/FlowDialogs.h"
#include "flow/SearchDevicePresenter.h"
#include "flow/SelectWifiModePresenter.h"
#include "flow/SelectWorkTypePresenter.h"
#include "flow/Step.h"
#include "flow/StepTable.h"
#include "flow/Texts.h"
#include "flow/WifiPointPresenter.h"
#include "log/LogFile.h"
#include "log/LogFileIo.h"
#include "platform/Utf8Path.h"
#include "platform/Utf8Text.h"

using nlohmann::json;
using namespace kktlink;

namespace {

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

// The shared driver for the command's run, made at once and freed however it ends.
class TDriverInstance {
public:
    TDriverInstance()
    {
        try {
            FSession.Make();
        } catch (const std::exception& e) {
            throw EDriverMissing(e.what());
        }
    }

private:
    TDriverSession FSession;
};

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

class TCommandRunner {
public:
    TCommandRunner(const TCliOptions& AOptions, const std::atomic<bool>& AInterrupted, std::ostream& AOut,
                   std::ostream& AErr)
        : FHost(AOptions.Json ? nullptr : &AErr), FOptions(AOptions), FInterrupted(AInterrupted), FOut(AOut), FErr(AErr)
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
            case ccDoctor:
                return RunDoctor(FOptions, FInterrupted, FOut, FErr);
            }
        } catch (const EDriverMissing& e) {
            return Failure(e.what(), ExitNoDriver);
        } catch (const std::exception& e) {
            return Failure(e.what(), ExitFailure);
        } catch (...) {
            return Failure(texts::CliUnknownFailure, ExitFailure);
        }
        return ExitFailure;
    }

private:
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

    // The search page, driven as the window drives it: its timer's ticks; a stop signal stops it
    // and ends it at once. What the page states is printed as it changes; its boxes go to FErr.
    int Search()
    {
        TSearchDevicePresenter page(FHost, {[this](TSearchDeviceMulti& ASearch) {
                                        AddSearchEngines(ASearch, PortsToProbe(), FOptions.AnnouncePort);
                                    }});
        std::size_t rowsPrinted = 0;
        bool finishPrinted = false;
        page.SetOnChange([&] {
            const auto& view = page.View();
            if (FOptions.Json)
                return;
            for (; rowsPrinted < view.Rows.size(); ++rowsPrinted) {
                const auto& row = view.Rows[rowsPrinted];
                FOut << row.Model << "\t" << row.SerialNumber << "\t" << row.Connection << std::endl;
            }
            if (!view.Polling && !finishPrinted) {
                finishPrinted = true;
                FOut << view.Status << "\n";
            }
        });
        if (!FOptions.Json)
            FOut << texts::SearchRunning << std::endl;
        RunSearchPage(page, FInterrupted);

        const auto& view = page.View();
        const bool found = !view.Rows.empty();
        if (FOptions.Json) {
            json devices = json::array();
            for (const auto& record : page.Found())
                devices.push_back(DeviceJson(record));
            FOut << JsonLine(json{{"devices", devices}, {"adapters", view.Adapters}, {"stopped", view.Stopped}})
                 << "\n";
        } else if (!found && !view.Adapters.empty()) {
            // The window would offer to give the first of them an address and search again.
            FErr << "USB network adapters of registers without a register found behind them:\n";
            for (const auto& name : view.Adapters)
                FErr << "  " << name << "\n";
        }
        return found ? ExitSuccess : ExitFailure;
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
        FOut << texts::CliDeviceLabel << " " << ConnectionText(Controller().DeviceConnectionParams) << "\n"
             << texts::CliFirmwareLabel << " " << DateText(p.FirmwareDate) << " [" << p.FirmwareVer << "], "
             << texts::CliBuildLabel << " " << p.FirmwareBuild << "\n"
             << texts::CliUinLabel << " " << p.UIN << "\n"
             << texts::CliSerialNumberLabel << " " << p.SerialNumber << "\n"
             << texts::CliDeviceTypeLabel << " " << DeviceTypeName(p.GetDeviceType()) << "\n";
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
                item["wifi_mode"] = ReadStoredWifiMode(Driver());
                item["wifi_network"] = ReadStoredWifiName(Driver());
            }
            if (FOptions.Json) {
                interfaces[WorkTypeKey(type)] = item;
            } else {
                FOut << WorkTypeTitle(type) << ": " << (p.isStatic ? texts::StaticAddress : texts::DynamicAddress)
                     << "\n  " << texts::AddressLabel << " " << IPAddressToStr(p.IP) << "\n  " << texts::MaskLabel
                     << " " << IPAddressToStr(p.Mask) << "\n  " << texts::GatewayLabel << " "
                     << IPAddressToStr(p.Gateway) << "\n";
                if (type == wtWifi)
                    FOut << "  " << texts::CliWifiModeLabel << " " << item["wifi_mode"].get<int>() << "\n  "
                         << texts::PointNameLabel << " " << item["wifi_network"].get<std::string>() << "\n";
            }
        }
        if (FOptions.Json)
            FOut << JsonLine(json{{"device_type", DeviceTypeName(Controller().DeviceParams.GetDeviceType())},
                                  {"interfaces", interfaces}})
                 << "\n";
        return ExitSuccess;
    }

    static TInterfaceParams& CurrentParams() { return Controller().WorkTypeParams(); }

    // A page arrives as the main window shows it: its show hooks run, reading what the page reads.
    static void Arrive(TStepPresenter& APage)
    {
        APage.FormShow();
        APage.OnPageShow();
    }

    // The work type page: an interface this register does not offer is refused, Wi-Fi without its
    // module too.
    void ChooseWorkType()
    {
        TSelectWorkTypePresenter page(FHost);
        Arrive(page);
        page.Select(FOptions.WorkType);
        if (page.View().Selected != FOptions.WorkType)
            throw EOrvaneError(texts::CliWorkTypeNotOffered(FOptions.WorkType));
        page.Next();
    }

    void ChooseWifiMode()
    {
        TSelectWifiModePresenter page(FHost);
        Arrive(page);
        page.Select(*FOptions.WifiMode);
        page.Next();
    }

    // An address page, given the options' settings over what it shows.
    void FillAddressPage(TAddressPageKind AKind)
    {
        TAddressPresenter page(FHost, AKind);
        Arrive(page);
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
        Arrive(page);
        if (FOptions.WifiNetwork)
            page.SetName(*FOptions.WifiNetwork);
        if (FOptions.WifiPassword)
            page.SetPassword(*FOptions.WifiPassword);
        page.Next();
    }

    // The proxy check page: the service is looked at and started when it stands stopped. Whatever
    // it shows, the engineer goes on, as the page lets them; what it shows in red is said first.
    void PassProxyCheck()
    {
        TCheckProxyPresenter page(FHost);
        Arrive(page);
        const auto& view = page.View();
        if (!FOptions.Json && view.Started.Color == clRed) {
            FErr << view.Installed.Text << "\n" << view.Started.Text << "\n";
            if (view.RecommendationVisible)
                FErr << view.Recommendation << "\n";
        }
        page.Next();
    }

    // AStep's page filled from the options and its Next pressed. Every step is named here, so that
    // a new one is not skipped silently.
    void FillStep(TStep AStep)
    {
        switch (AStep) {
        case TStep::stSelectWorkType:
            return ChooseWorkType();
        case TStep::stSetupNCMParams:
            return FillAddressPage(TAddressPageKind::akNCM);
        case TStep::stSetupRNDISParams:
            return FillAddressPage(TAddressPageKind::akRNDIS);
        case TStep::stSetupEthernetParams:
            return FillAddressPage(TAddressPageKind::akEthernet);
        case TStep::stSetupWifiParams:
            return FillAddressPage(TAddressPageKind::akWifi);
        case TStep::stSelectWifiMode:
            return ChooseWifiMode();
        case TStep::stSetupWifiPoint:
            return FillWifiPoint();
        case TStep::stCheckProxy:
            return PassProxyCheck();
        case TStep::stConnectDevice:
        case TStep::stSearchDevice:
        case TStep::stWorkProgress:
            // The options name the register and the setup runs once the pages are passed: the walk
            // never fills these.
            break;
        }
        throw EOrvaneError(std::string("orvane-cli: no filler for the page ") + StepName(AStep));
    }

    // The pages from the work type to the setup, in the order the step table leads for the
    // options' choices. Where a move asks for the confirmation, the command itself is the answer
    // (the host's Query says yes).
    void WalkPages()
    {
        auto step = TStep::stSelectWorkType;
        while (step != TStep::stWorkProgress) {
            FillStep(step);
            const auto& row = NextStepRow(step, Controller());
            if (row.Confirm && !FHost.Dialogs().Query(texts::ConfirmSettings))
                Abort();
            step = row.To;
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
        WalkPages();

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
                // As the progress page's stop button: returns once the task has ended.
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
