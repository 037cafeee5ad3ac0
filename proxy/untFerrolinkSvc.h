#pragma once

// The unit name untFerrolinkSvc and the class name Tferrolink are fixed by the system's naming.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "EventBus.h"
#include "Firewall.h"
#include "InstallRecord.h"
#include "ServiceHost.h"
#include "SocksServer.h"
#include "ferrolink.Server.Params.h"

// The ferrolink service: runs the SOCKS5 relay on the configured port while it is started, and
// writes the relay's log channels to the log file as the settings say. Installing it also opens
// its port in the system's firewall to the clients it admits; removing it closes it again. An
// installation over an earlier one (an upgrade) adds the rule where no installation added it
// before, and otherwise only brings the rule there is to the port: a rule that an administrator
// removed stays removed.
class Tferrolink : public TService {
public:
    // Reads the settings (every run of the program, also to install or uninstall). Without
    // AInstallRecord, this system's record of the service's installation.
    explicit Tferrolink(std::unique_ptr<IFirewall> AFirewall = CreateFirewall(),
                        std::unique_ptr<IInstallRecord> AInstallRecord = nullptr);
    ~Tferrolink() override;

    void ServiceStart(bool& AStarted) override;
    void ServiceStop(bool& AStopped) override;
    void ServicePause(bool& APaused) override;
    void ServiceContinue(bool& AContinued) override;
    void ServiceShutdown() override;
    void ServiceBeforeInstall() override;
    void ServiceAfterInstall() override;
    void ServiceAfterUninstall() override;
    bool DoCustomControl(std::uint32_t ACode) override;
    // Reopens the log file (after an outside rotation, say) with the log settings read again, and
    // takes up a changed AllowedClients; relayed connections carry on. Other settings wait for
    // the next start.
    void ServiceReload() override;

    // Subscribers of the channels "Log" and "LogEx"; they run on the posting thread.
    void OnLog(const std::string& AMsg);
    void OnLogEx(const std::string& AMsg);

    // Reads ferrolink.ini into Params() and points the log file where its settings say.
    void LoadSettings();
    // <executable's folder>/ferrolink.ini
    std::string GetIniFileName() const;
    std::string GetVersionText() const;

    const TServerParamsRec& Params() const { return FParams; }

private:
    void ServiceCreate();
    void ServiceDestroy();
    void RegisterSubscriberForChannels();
    // Points the log file where FParams say, with their size limits; returns the log lines of
    // the values it ignored.
    std::vector<std::string> ApplyLogSettings();
    TClientAdmission LoadAdmission() const;
    TRelayOptions LoadRelayOptions() const;
    void StartServer();
    TFirewallRule FirewallRule(std::uint16_t APort) const;
    // At installation: the rule added, or, over an earlier installation that added it, brought to
    // the port where it still is. What could not be done is reported, the installation kept.
    void OpenFirewallAtInstall();
    // A rule left from the installation follows the port the service now listens on.
    void RefreshFirewallRule();

    TServerParamsRec FParams;
    // FParams.LogEx as the relay's threads read it: a reload may change it while they run.
    std::atomic<bool> FLogEx{false};
    // What the last LoadSettings ignored of the log's settings, logged when the server starts.
    std::vector<std::string> FIgnoredLogSettings;
    TEventBus::TSubscription FLogSubscription;
    TEventBus::TSubscription FLogExSubscription;
    std::unique_ptr<TSocksServer> FServer;
    std::unique_ptr<IFirewall> FFirewall;
    std::unique_ptr<IInstallRecord> FInstallRecord;
};
