/*
 * Implements the ferrolink service on TService hooks. Construction and each start read the ini
 * file beside the executable into FParams and apply the log settings. A start then builds and
 * activates a TSocksServer from FParams, kept in FServer until stop. Installing registers an event
 * log source and adds or updates a firewall rule, marking the add in the install record;
 * uninstalling removes both. A reload takes up only the log settings and AllowedClients, and log
 * messages arrive from the event bus channels the settings subscribe to.
 */
#include "untFerrolinkSvc.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "log/LogFile.h"
#include "platform/ErrorText.h"
#include "platform/ProgramPath.h"
#include "platform/ProgramVersion.h"
#include "untLogger.h"

namespace {

constexpr const char* ServiceName = "ferrolink";
constexpr const char* ServiceDisplayName = "Vantrel: KKT Proxy service";
constexpr const char* ServiceDescription = "Vantrel KKT proxy service";
constexpr const char* IniFileName = "ferrolink.ini";
// Set once an installation has added the firewall rule: without it an upgrade adds the rule (the
// version installed before added none); with it, a missing rule was removed on purpose.
constexpr const char* FirewallRuleAddedMark = "FirewallRuleAdded";

const std::string BannerLine(61, '=');

void Log(std::string_view AText)
{
    GlobalLogFile().Debug(AText);
}

} // namespace

Tferrolink::Tferrolink(std::unique_ptr<IFirewall> AFirewall, std::unique_ptr<IInstallRecord> AInstallRecord)
    : TService(ServiceName, ServiceDisplayName, ServiceDescription),
      FFirewall(std::move(AFirewall)),
      FInstallRecord(AInstallRecord ? std::move(AInstallRecord) : CreateInstallRecord(ServiceName))
{
    // Settings are loaded at construction so the install hooks can use FParams.Port.
    ServiceCreate();
}

Tferrolink::~Tferrolink()
{
    FServer.reset();
    ServiceDestroy();
}

void Tferrolink::ServiceCreate()
{
    LoadSettings();
}

void Tferrolink::ServiceDestroy()
{
    Log("servicedestroy");
}

void Tferrolink::ServiceBeforeInstall()
{
    Log("beforeinstall");
}

void Tferrolink::ServiceAfterInstall()
{
    Log("Установка службы");
    TEventLog::InstallSource(Name(), platform::ExecutablePath());
    OpenFirewallAtInstall();
}

// Without the rule the service runs, but clients on a network the firewall calls public are
// dropped unseen: the installation is kept and says so.
void Tferrolink::OpenFirewallAtInstall()
{
    // The rule is built from the port and AllowedClients read from the ini file.
    const TFirewallRule rule = FirewallRule(static_cast<std::uint16_t>(FParams.Port));
    const std::string named = "the firewall rule \"" + Name() + "\"";
    bool addedBefore = false;
    try {
        // The rule is updated only when an earlier installation exists and recorded the mark; a
        // first install, or one over a version that set no mark, adds it. If a check throws,
        // addedBefore is still false and the message speaks of adding.
        addedBefore = InstalledBefore() && FInstallRecord->Has(FirewallRuleAddedMark);
        if (addedBefore)
            FFirewall->UpdateRule(rule);
        else
            FFirewall->AddRule(rule);
    } catch (const std::exception& e) {
        ReportIncomplete(named +
                         (addedBefore ? " could not be updated: "
                                      : " could not be added, clients from other computers may not get in: ") +
                         platform::ExceptionText(e));
        // No mark is set after a failed add, so the next installation tries to add again; the
        // installation itself goes on.
        return;
    }
    if (addedBefore)
        return;
    try {
        // The mark is written only after an add that succeeded.
        FInstallRecord->Set(FirewallRuleAddedMark);
    } catch (const std::exception& e) {
        ReportIncomplete(named + " was added, but that could not be recorded (an upgrade would add it again after " +
                         "it was removed): " + platform::ExceptionText(e));
    }
}

void Tferrolink::ServiceAfterUninstall()
{
    Log("Деинсталляция службы");
    TEventLog::RemoveSource(Name());
    try {
        FFirewall->RemoveRule(Name());
    } catch (const std::exception& e) {
        ReportIncomplete("the firewall rule \"" + Name() + "\" could not be removed: " + platform::ExceptionText(e));
    }
}

void Tferrolink::ServiceStart(bool& AStarted)
{
    try {
        // The ini file is read again at each start, so edits take effect at the next start.
        LoadSettings();
        RegisterSubscriberForChannels();
        // AStarted stays false until StartServer returns, so any throw before that point reports
        // the service as not started.
        AStarted = false;
        Log(BannerLine);
        Log("  Запуск службы");
        Log(BannerLine);
        Log("version " + GetVersionText());
        StartServer();
        AStarted = true;
        Log("Служба запущена на порту: " + std::to_string(FServer->DefaultPort()));
        // The firewall is refreshed after the server listens; a failure here is only logged and
        // does not fail the start.
        RefreshFirewallRule();
        LogMessage("Служба запущена", TEventType::etInformation);
    } catch (const std::exception& e) {
        // A half-built server is dropped so that ServiceStop finds nothing to stop.
        FServer.reset();
        LogMessage("Ошибка при запуске службы: " + platform::ExceptionText(e), TEventType::etError);
        AStarted = false;
    }
}

void Tferrolink::StartServer()
{
    // Port, admission and options are all set before SetActive(true), so the relay starts with
    // them.
    FServer = std::make_unique<TSocksServer>();
    FServer->SetDefaultPort(static_cast<std::uint16_t>(FParams.Port));
    FServer->SetAdmission(LoadAdmission());
    FServer->SetOptions(LoadRelayOptions());
    FServer->SetActive(true);
}

TFirewallRule Tferrolink::FirewallRule(std::uint16_t APort) const
{
    std::vector<std::string> ignored; // the start logs them
    return RelayFirewallRule(Name(), Description(), platform::ExecutablePath(), APort,
                             TClientAdmission::FromSetting(FParams.AllowedClients, ignored));
}

// A failure here leaves the relay running as it is; the log says why the rule was not updated.
void Tferrolink::RefreshFirewallRule()
{
    try {
        // The rule uses the port the server actually listens on rather than the configured one.
        FFirewall->UpdateRule(FirewallRule(FServer->ListeningPort()));
    } catch (const std::exception& e) {
        Log("The firewall rule was not updated: " + platform::ExceptionText(e));
    }
}

TClientAdmission Tferrolink::LoadAdmission() const
{
    std::vector<std::string> errors;
    TClientAdmission admission = TClientAdmission::FromSetting(FParams.AllowedClients, errors);
    for (const auto& error : errors)
        Log("AllowedClients: ignored entry: " + error);
    return admission;
}

TRelayOptions Tferrolink::LoadRelayOptions() const
{
    // Lines about ignored log limits, kept by LoadSettings, are logged here so they appear after
    // the start banner.
    for (const auto& line : FIgnoredLogSettings)
        Log(line);
    std::vector<std::string> errors;
    TRelayOptions options = RelayOptionsFromSettings(FParams, errors);
    for (const auto& error : errors)
        Log(error);
    return options;
}

void Tferrolink::ServiceStop(bool& AStopped)
{
    Log(BannerLine);
    Log("  Остановка службы");
    Log(BannerLine);
    // FServer is null after a failed start or an earlier stop.
    if (FServer) {
        FServer->SetActive(false);
        FServer.reset();
    }
    AStopped = true;
}

// Pause and continue leave the relay running.
void Tferrolink::ServicePause(bool& APaused)
{
    APaused = true;
}

void Tferrolink::ServiceContinue(bool& AContinued)
{
    AContinued = true;
}

void Tferrolink::ServiceShutdown()
{
    Log("Svc.OnShutdown");
}

bool Tferrolink::DoCustomControl(std::uint32_t ACode)
{
    Log("Svc.DoCustomControl " + std::to_string(ACode));
    return true;
}

void Tferrolink::ServiceReload()
{
    // The file is read into a local record so that only the fields copied below change FParams.
    TServerParamsRec params;
    ReadServerParams(params, GetIniFileName());
    // What only a start takes up stays as the running server has it.
    FParams.Log = params.Log;
    FParams.LogEx = params.LogEx;
    FParams.LogFileName = params.LogFileName;
    FParams.LogMaxSize = params.LogMaxSize;
    FParams.LogMaxFiles = params.LogMaxFiles;
    FParams.AllowedClients = params.AllowedClients;
    // The log file is reopened before ApplyLogSettings sets the new name and limits.
    GlobalLogFile().Reopen();
    const std::vector<std::string> ignored = ApplyLogSettings();
    RegisterSubscriberForChannels();
    Log("Reload: log file reopened, AllowedClients read again; other settings take effect at the next start");
    for (const auto& line : ignored)
        Log(line);
    // Without a running server, the new AllowedClients is taken up by LoadAdmission at the next
    // start.
    if (FServer)
        FServer->SetAdmission(LoadAdmission());
}

// Only the channels the log file takes: the relay does not make texts that nobody reads.
void Tferrolink::RegisterSubscriberForChannels()
{
    // OnLogEx checks FLogEx on every message with a relaxed atomic load.
    FLogEx = FParams.LogEx;
    // Old subscriptions go first, so a reload never keeps one on a channel that is now turned off.
    FLogSubscription.Reset();
    FLogExSubscription.Reset();
    // With Log off, neither channel is subscribed, whatever LogEx says.
    if (!FParams.Log)
        return;
    FLogSubscription = GlobalEventBus().Subscribe(LogChannel, [this](const std::string& AMsg) { OnLog(AMsg); });
    if (FParams.LogEx)
        FLogExSubscription =
            GlobalEventBus().Subscribe(LogExChannel, [this](const std::string& AMsg) { OnLogEx(AMsg); });
}

void Tferrolink::OnLog(const std::string& AMsg)
{
    Log(AMsg);
}

void Tferrolink::OnLogEx(const std::string& AMsg)
{
    if (FLogEx.load(std::memory_order_relaxed))
        Log(AMsg);
}

void Tferrolink::LoadSettings()
{
    ReadServerParams(FParams, GetIniFileName());
    // These lines are kept for LoadRelayOptions, which logs them at the next start.
    FIgnoredLogSettings = ApplyLogSettings();
}

std::vector<std::string> Tferrolink::ApplyLogSettings()
{
    const std::filesystem::path logFile(FParams.LogFileName);
    const std::filesystem::path folder = logFile.parent_path();
    // A name with a folder is used as given, with the folder created first and any failure
    // ignored; a bare name such as "Log.txt" goes into the executable's folder.
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        GlobalLogFile().SetFileName(FParams.LogFileName);
    } else {
        GlobalLogFile().SetFileName(platform::ExecutableFolder() + platform::PathDelimiter() +
                                    logFile.filename().string());
    }
    std::vector<std::string> errors;
    const TLogLimits limits = LogLimitsFromSettings(FParams, errors);
    // Both values are 0 unless LogMaxSize and LogMaxFiles are each valid.
    GlobalLogFile().SetMaxFileSize(limits.MaxFileSizeMiB);
    GlobalLogFile().SetMaxFileCount(limits.MaxFileCount);
    GlobalLogFile().SetEnabled(FParams.Log);
    return errors;
}

std::string Tferrolink::GetIniFileName() const
{
    return platform::ExecutableFolder() + platform::PathDelimiter() + IniFileName;
}

std::string Tferrolink::GetVersionText() const
{
    return platform::ProgramVersionText();
}
