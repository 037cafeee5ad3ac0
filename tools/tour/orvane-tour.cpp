// orvane-tour: drives the wizard's real windows along its roads against emulated registers
// (kkt-emulator) and saves a picture of every page and box it meets, with the window manager's
// frame and title, and index.html listing them road by road. Each road checks where it ends, so
// the tour is also the GUI end-to-end test.
//
// It runs as root in a network namespace of its own: the registers take the fixed port 7778 and
// the announcement port there, and the USB network adapters the roads make touch nothing of the
// machine's. Its windows are shown on an X server in memory with a small window manager (Xvfb and
// openbox). The driver's states come from the driver configuration file the emulator driver
// reads, the proxy service's from a service manager of the tour's own. Exit code 0 when every
// road ended as expected, 77 when it cannot run here (not root, no X server or window manager).
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "EmulatorProcess.h"
#include "TourSupport.h"
#include "engine/ServiceManager.h"
#include "engine/SetupWorkTask.h"
#include "flow/CheckProxyPresenter.h"
#include "qt/IPAddressEdit.h"
#include "qt/PageControls.h"
#include "qt/SetupAddressPage.h"
#include "qt/UiText.h"
#include "qt/fmuAdapterParamsDlg.h"
#include "qt/fmuCheckProxy.h"
#include "qt/fmuConnectDevice.h"
#include "qt/fmuMain.h"
#include "qt/fmuSearchDevice.h"
#include "qt/fmuSelectWifiMode.h"
#include "qt/fmuSelectWorkType.h"
#include "qt/fmuSetupWifiPoint.h"
#include "qt/fmuWorkProgress.h"

namespace {

// Returned from main when the tour cannot run on this machine: not root, no network namespace of
// its own, or no ready screen.
constexpr int SkipExitCode = 77;
// Where the window manager is asked to put the main window.
constexpr int WindowLeft = 40;
constexpr int WindowTop = 30;

// Real-time limits; each only keeps a broken build from hanging the tour.
constexpr int ShowLimitMs = 10000;
// How long a started emulator may take to show up in the search list, on its serial line and on
// the network.
constexpr int FoundLimitMs = 30000;
// How long one search may run before its end, with its box, must have been seen; the adapter road
// waits twice this for two empty searches.
constexpr int SearchEndLimitMs = 40000;
// How long a whole setup task may run before the tour gives up on it; the stop road also waits
// this long for the task to wait for the register.
constexpr int TaskLimitMs = 240000;

// The emulated register's serial line; the machine's own ports keep their numbers.
constexpr const char* RegisterCom = "7";
// Passed to the emulator as its reboot time unless a road asks for another.
constexpr const char* RegisterRebootMs = "1000";
// A register that stays silent after its reboot for longer than any road waits.
constexpr const char* EndlessRebootMs = "600000";
// Every answer this late, so that a failing run can be seen while it runs.
constexpr const char* SlowAnswerMs = "150";
// Passed to the emulator with --fail on the failing road; the run must then end showing
// FailingText in the progress page's info box.
constexpr const char* FailingCommand = "RebootKKT=14";
// Compared whole with the info box's plain text once the failing run has ended.
constexpr const char* FailingText = "Ошибка 14, Команда недопустима в этом режиме";

// The driver's versions: one below the minimum the wizard accepts.
constexpr const char* OldDriverConf = "[driver]\nMajorVersion=4\nMinorVersion=13\nRelease=0\nBuild=593\n";
// A driver section with no version values; the driver check must accept it, since the first page
// then shows no notice and enables Next.
constexpr const char* CurrentDriverConf = "[driver]\n";

// The register's addresses on the Ethernet and Wi-Fi roads; the tour's namespace holds them so
// that the PC reaches them.
constexpr const char* EthernetAddress = "192.168.1.150";
// Added as a /32 address on the loopback in the Wi-Fi road, as the Ethernet address is in its
// road, and typed into the Wi-Fi client page.
constexpr const char* WifiAddress = "192.168.1.160";
// Mask and gateway typed into the Ethernet and Wi-Fi address pages; the failing and stop roads
// leave them as the page shows them.
constexpr const char* LanMask = "255.255.255.0";
constexpr const char* LanGateway = "192.168.1.1";
// Given to the emulator at its start and typed again into the Wi-Fi network page.
constexpr const char* WifiNetwork = "Касса-12";
constexpr const char* WifiPassword = "kassa2024";

// The stand-ins for a register's USB adapters on the road where nothing answers.
constexpr const char* LoneAdapter = "kktusb9";
// Made beside LoneAdapter so that two adapters are present at first; it is deleted before the
// first adapter dialog is applied.
constexpr const char* SecondAdapter = "kktusb8";
// Set as the interface alias of LoneAdapter; NCMAlias goes on SecondAdapter.
constexpr const char* RNDISAlias = "Remote NDIS based Internet Sharing Device";
constexpr const char* NCMAlias = "UsbNcm Host Device";
// Typed into the second adapter dialog with its own-parameters option; the adapter road then finds
// it among LoneAdapter's addresses.
constexpr const char* OwnAdapterAddress = "192.168.137.20";

// The proxy service as the tour's service manager keeps it.
enum class TServiceCase { scNotInstalled, scStopped, scRunning, scDiesOnStart };

// A service manager of the tour's own for the proxy check page: the service in each state a road
// needs. A started service stays start pending until the road lets it run, so that the page can
// be seen while it waits. Any thread.
class TTourServiceControl final : public IServiceControl {
public:
    // Resets the pending and let-run flags so each road's state starts fresh; the checkpoint is
    // kept and goes on rising from where the last road left it.
    void Set(TServiceCase ACase)
    {
        FCase = ACase;
        FPending = false;
        FLetRun = false;
    }
    // A start request was made and the service is start pending.
    bool Pending() const { return FPending; }
    // Ends the start pending state: QueryStatus reports running from then on, until Set is called
    // again.
    void LetRun() { FLetRun = true; }

    // Only scStopped answers from the flags. Not pending: stopped. Pending: start pending, with
    // the checkpoint raised on each query (1, 2, 3, ...), so that the caller sees progress. After
    // LetRun: running, with the checkpoint held at its last value. scDiesOnStart always answers
    // stopped, so a start it accepts never takes.
    std::optional<TServiceStatus> QueryStatus(const std::string&) override
    {
        TServiceStatus Status;
        // The switch reads the atomic once with load(), so one query sees a single case even if
        // another thread calls Set.
        switch (FCase.load()) {
        case TServiceCase::scNotInstalled:
            return std::nullopt;
        case TServiceCase::scRunning:
            Status.CurrentState = ServiceRunning;
            return Status;
        case TServiceCase::scDiesOnStart:
            Status.CurrentState = ServiceStopped;
            return Status;
        case TServiceCase::scStopped:
            break;
        }
        if (!FPending)
            Status.CurrentState = ServiceStopped;
        else if (FLetRun) {
            // The manager's checkpoint stays where the start left it.
            Status.CurrentState = ServiceRunning;
            Status.CheckPoint = FCheckPoint;
        } else {
            Status.CurrentState = ServiceStartPending;
            Status.CheckPoint = ++FCheckPoint;
        }
        return Status;
    }
    // Only a stopped service goes start pending; the running and dying cases accept the start and
    // stay as they are. False only when the service is not installed.
    bool Start(const std::string&) override
    {
        if (FCase == TServiceCase::scStopped)
            FPending = true;
        return FCase != TServiceCase::scNotInstalled;
    }
    // Accepted for every case but the missing service, as Start is.
    bool SetAutoStart(const std::string&) override { return FCase != TServiceCase::scNotInstalled; }

private:
    // Running until a road calls Set, so pages met before any Set find the service running.
    std::atomic<TServiceCase> FCase{TServiceCase::scRunning};
    std::atomic<bool> FPending{false};
    std::atomic<bool> FLetRun{false};
    // Counts start pending queries across roads, since Set never resets it.
    std::atomic<std::uint32_t> FCheckPoint{0};
};

// Wraps the text in double quotes with newlines turned into spaces, so a multi-line label fits one
// caption line. The copy is needed because replace changes its object and AText is const.
std::string Quoted(const QString& AText)
{
    return "\"" + QString(AText).replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString() + "\"";
}

// What an address page shows, for a caption.
std::string AddressesShown(TSetupAddressPage& APage)
{
    std::string Text;
    if (APage.StaticButton() && APage.StaticButton()->isVisible())
        Text = APage.StaticButton()->isChecked() ? "static, " : "DHCP, ";
    Text += "address " + APage.AddressEdit()->Text() + ", mask " + APage.MaskEdit()->Text() + ", gateway " +
            APage.GatewayEdit()->Text() + ", proxy box " + (APage.ProxyBox()->isChecked() ? "ticked" : "clear");
    // A proxy box the engineer cannot change is marked as fixed.
    if (!APage.ProxyBox()->isEnabled())
        Text += " and fixed";
    return Text;
}

// The IPv4 addresses of a network interface, as "ip" prints them.
std::string AddressesOf(const std::string& AInterface)
{
    std::string Output;
    // RunProgram's result is not checked: if ip fails the output stays empty and the result is "no
    // address".
    RunProgram({"ip", "-o", "-4", "addr", "show", "dev", AInterface}, Output);
    std::string Addresses;
    for (std::size_t At = Output.find(" inet "); At != std::string::npos; At = Output.find(" inet ", At + 1)) {
        const auto Start = At + std::string(" inet ").size();
        Addresses += (Addresses.empty() ? "" : ", ") + Output.substr(Start, Output.find(' ', Start) - Start);
    }
    return Addresses.empty() ? "no address" : Addresses;
}

// Makes an interface pair, gives the PC's end the alias the wizard sees, and brings both ends up.
// The && chain stops at the first failing step, and any failure gives false. Example: AName
// kktusb9 gives the peer kktusb9p.
bool MakeAdapter(const std::string& AName, const std::string& AAlias)
{
    // A veth pair: the PC's end stands for the adapter, its peer for the register's side.
    const auto Peer = AName + "p";
    return RunProgram({"ip", "link", "add", AName, "type", "veth", "peer", "name", Peer}) &&
           RunProgram({"ip", "link", "set", AName, "alias", AAlias}) && RunProgram({"ip", "link", "set", Peer, "up"}) &&
           RunProgram({"ip", "link", "set", AName, "up"});
}

// Drives one main window along the roads through its real buttons. Every Check prints one line and
// counts a failure, and a road stops at the first check whose page it needs. Each road begins on
// the first page and returns there at its end (Home, or the new-register button via RunToEnd), so
// the roads can follow one another on the same window.
class TTour {
public:
    TTour(TfmMain& AMain, TTourRecorder& ARecorder, TTourDialogs& ADialogs, TTourServiceControl& AService)
        : FMain(AMain), FRecorder(ARecorder), FDialogs(ADialogs), FService(AService)
    {
    }

    // Number of failed checks so far; main adds it to its own count.
    int Failures() const { return FFailures; }

    // Shows the window and waits for the first page's driver check.
    void Start()
    {
        // Placed before show so that the window manager puts the window there on its first
        // mapping.
        FMain.move(WindowLeft, WindowTop);
        FMain.show();
        // The first page counts as ready only once the flow is no longer busy, that is once its
        // driver check has ended.
        Check(WaitUntil([this] { return FMain.VisibleStep() == TStep::stConnectDevice && !FMain.Flow().Busy(); },
                        ShowLimitMs),
              "the first page is shown");
    }

    // The first page after the driver check; ANotice: the red notice expected, empty for none.
    void DriverCheck(const std::string& ANotice, const std::string& AName, const std::string& ACaption)
    {
        // Each TfmMain gets a single call of DriverCheck, and with it of Start.
        Start();
        auto* Page = dynamic_cast<TfmConnectDevice*>(FMain.VisiblePage());
        // Without the page there is nothing to check or picture, so the road ends there.
        if (!Check(Page != nullptr, "the connect-device page is shown"))
            return;
        // An empty ANotice means none is expected: the label is hidden and Next enabled. Otherwise
        // the label's text must equal ANotice exactly and Next must be disabled.
        if (ANotice.empty())
            Check(!Page->InfoLabel()->isVisible() && FMain.NextButton()->isEnabled(), "no notice, and Next is enabled");
        else
            Check(Page->InfoLabel()->isVisible() && StdText(Page->InfoLabel()->text()) == ANotice &&
                      !FMain.NextButton()->isEnabled(),
                  "the notice \"" + ANotice + "\" is shown and Next is disabled");
        // Taken whatever the checks said, so the picture shows the page as it was.
        Picture(AName, ACaption);
    }

    void NothingFoundRoad()
    {
        // Runs before any emulator is started, so the search finds nothing.
        FRecorder.Road("Nothing answers and no register adapter is present");
        auto* Search = OpenSearch();
        if (!Search)
            return;
        // Set before the search can end, so the box that says so is pictured under this name.
        FDialogs.Expect("search-nothing-found", "The search ended empty: the plain message box");
        // The count before the search; the wait below ends only when a new box has been shown and
        // the flow is idle again.
        const auto Before = FDialogs.Shown.size();
        Check(WaitUntil([&] { return FDialogs.Shown.size() > Before && !FMain.Flow().Busy(); }, SearchEndLimitMs),
              "the search ends and says that nothing was found");
        Check(Search->DeviceList()->topLevelItemCount() == 0 &&
                  StdText(Search->StatusLabel()->text()) == "Поиск завершен" && Search->StartButton()->isEnabled() &&
                  !Search->StopButton()->isEnabled(),
              "the page shows \"Поиск завершен\" with \"Повторить поиск\" usable");
        Picture("search-finished", "The search has finished: \"Поиск завершен\", the list empty, \"Повторить "
                                   "поиск\" usable, Next disabled");
        // Home brings the window back to the first page for the next road.
        Press(FMain.HomeButton());
    }

    void AdapterRoad()
    {
        FRecorder.Road("Nothing answers, but a register's USB network adapter is present");
        // Both adapters must be present for the warning box expected before the first dialog. &&
        // leaves the second unmade when the first fails.
        const bool Made = MakeAdapter(LoneAdapter, RNDISAlias) && MakeAdapter(SecondAdapter, NCMAlias);
        if (!Check(Made, "two register adapters stand in (RNDIS and NCM)"))
            return;
        int Round = 0;
        // Captures Round and this by reference; it is cleared before the road returns, so it never
        // outlives Round.
        FDialogs.AdapterAction = [&](TfmAdapterParamsDlg& ADialog) {
            ++Round;
            const auto Proposal = ADialog.ipStatic->Text();
            // First dialog: both adapters are still present and the default option is applied as
            // proposed. Every later call takes the own-parameters path.
            if (Round == 1) {
                Check(Proposal == "192.168.137.1", "the dialog proposes 192.168.137.1 (" + Proposal + ")");
                FRecorder.Picture(ADialog, "adapter-dialog-default",
                                  "The adapter dialog: the default option proposes " + Proposal +
                                      "; applied as proposed");
                // From here on only one adapter is left.
                RunProgram({"ip", "link", "del", SecondAdapter});
                ADialog.btnApply->click();
                return;
            }
            // LoneAdapter now holds the first dialog's address, so the dialog must propose the
            // next one.
            Check(Proposal == "192.168.137.2", "the second dialog proposes the next free address (" + Proposal + ")");
            FRecorder.Picture(ADialog, "adapter-dialog-again",
                              "The search ended empty again: the dialog now proposes " + Proposal + ", because " +
                                  LoneAdapter + " has " + AddressesOf(LoneAdapter) + " from the first dialog");
            // The own-parameters option must be chosen before the address is typed, because it
            // enables the fields.
            ADialog.rbCustom->click();
            ADialog.ipStatic->SetText(OwnAdapterAddress);
            FRecorder.Picture(ADialog, "adapter-dialog-own",
                              "The own-parameters option chosen: its address and mask fields are enabled, " +
                                  ADialog.ipStatic->Text() + " / " + ADialog.ipMask->Text() + " typed; applied");
            ADialog.btnApply->click();
        };
        // The warning comes before the first adapter dialog; the search opened below triggers
        // both.
        FDialogs.Expect("adapter-warning", "Two register adapters present: the warning box before the adapter dialog");
        auto* Search = OpenSearch();
        if (Search) {
            // Two searches end empty here, each followed by an adapter dialog, so the wait is
            // twice one search's limit: 80 s.
            Check(WaitUntil([&] { return FDialogs.DialogsShown >= 2; }, 2 * SearchEndLimitMs),
                  "the adapter dialog is offered after each empty search");
            // After the second dialog the search must run again, with its timer active and the
            // running status text.
            Check(WaitUntil(
                      [&] {
                          return Search->TimerActive() &&
                                 StdText(Search->StatusLabel()->text()) == "Поиск подключенных ККТ ...";
                      },
                      ShowLimitMs),
                  "the search starts again once the adapter has its address");
            // Read through ip rather than through the wizard, so the check sees what the dialog
            // really set on the interface.
            const auto Addresses = AddressesOf(LoneAdapter);
            Check(Addresses.find(OwnAdapterAddress) != std::string::npos,
                  std::string("the adapter has the address typed in (") + Addresses + ")");
            Picture("search-again", std::string("The search runs a third time; ") + LoneAdapter + " now has " +
                                        Addresses + ", given by the dialogs");
            Press(FMain.HomeButton());
        }
        // Cleared before the next road, which must not meet this road's handler.
        FDialogs.AdapterAction = nullptr;
        // Run even when the search page failed to open. RunProgram's result is ignored because
        // SecondAdapter may already be gone. Deleting one end of an interface pair also removes
        // its peer.
        RunProgram({"ip", "link", "del", LoneAdapter});
        RunProgram({"ip", "link", "del", SecondAdapter});
    }

    void EthernetRoad()
    {
        FRecorder.Road("Ethernet with a static address, without the proxy");
        // The /32 address on the loopback lets the tour's namespace reach the register at that
        // address. It stays for the whole run, and the failing and stop roads type the same
        // address without adding it again.
        Check(RunProgram({"ip", "addr", "add", std::string(EthernetAddress) + "/32", "dev", "lo"}),
              "the register's Ethernet address is reachable");
        // The emulator runs while this object lives, so it ends when the road returns, on any
        // path.
        TEmulatorProcess Register(RegisterArguments("nxp", {}));
        if (!FindAndPick())
            return;
        auto* Page = ChooseWorkType(wtEthernet, "Ethernet");
        if (!Page)
            return;
        Picture("ethernet-page",
                "The Ethernet page as first shown, with the wizard's Ethernet values: " + AddressesShown(*Page));
        // Static must be chosen first, as the address fields are set for a static address.
        Page->StaticButton()->click();
        Page->AddressEdit()->SetText(EthernetAddress);
        Page->MaskEdit()->SetText(LanMask);
        Page->GatewayEdit()->SetText(LanGateway);
        Page->ProxyBox()->setChecked(false);
        Picture("ethernet-static", "Ethernet: the register's static address typed in: " + AddressesShown(*Page));
        // The confirmation question is answered with its accepting button, which starts the setup
        // task.
        FDialogs.Expect("question", "Next without the proxy: the confirmation question");
        Press(FMain.NextButton());
        RunToEnd(true, "");
    }

    void RNDISRoad()
    {
        FRecorder.Road("RNDIS with the proxy service installed but stopped (the road of a typical job)");
        TEmulatorProcess Register(RegisterArguments("nxp", {}));
        if (!FindAndPick())
            return;
        auto* Page = ChooseWorkType(wtRNDIS, "RNDIS");
        if (!Page)
            return;
        Picture("rndis-page",
                "The RNDIS page: " + AddressesShown(*Page) + " (the gateway is the PC's adapter address proposed)");
        // Set before the address page's Next so that the proxy check meets a stopped service and
        // asks it to start.
        FService.Set(TServiceCase::scStopped);
        // No waiting for the result: the check stays busy while the service is start pending, and
        // the page must be seen in that state.
        auto* Proxy = OpenProxyCheck(false);
        if (!Proxy)
            return;
        Check(WaitUntil([&] { return FService.Pending(); }, ShowLimitMs), "the stopped service is asked to start");
        // LetRun for 100 ms lets the page show its starting text before the label is checked.
        LetRun(ShowLimitMs / 100);
        Check(StdText(Proxy->StartedLabel()->text()) == "Запуск службы ferrolink...", "the page says it starts it");
        Picture("proxy-starting", "Proxy check: the service is installed but was stopped; " +
                                      Quoted(Proxy->StartedLabel()->text()) + " while it is start pending");
        // From now on the service reports running, and the flow's check can end.
        FService.LetRun();
        Check(WaitUntil([&] { return !FMain.Flow().Busy(); }, ShowLimitMs), "the start ends");
        Check(StdText(Proxy->StartedLabel()->text()) == "Служба ferrolink запущена", "the service runs now");
        Picture("proxy-started", "Proxy check after the start: " + Quoted(Proxy->InstalledLabel()->text()) + ", " +
                                     Quoted(Proxy->StartedLabel()->text()));
        FDialogs.Expect("question", "Next on the proxy page: the confirmation question");
        Press(FMain.NextButton());
        RunToEnd(true, "");
    }

    void NCMRoad()
    {
        FRecorder.Road("NCM on a register of the MH family, with the proxy service not installed");
        TEmulatorProcess Register(RegisterArguments("mh", {}));
        if (!FindAndPick())
            return;
        auto* Page = ChooseWorkType(wtNCM, "NCM");
        if (!Page)
            return;
        Picture("ncm-page", "The NCM page: " + AddressesShown(*Page));
        // Set before the proxy check page opens, so the page meets a missing service.
        FService.Set(TServiceCase::scNotInstalled);
        auto* Proxy = OpenProxyCheck(true);
        if (!Proxy)
            return;
        Check(StdText(Proxy->InstalledLabel()->text()) == "Служба ferrolink не установлена" &&
                  Proxy->RecommendationLabel()->isVisible() && FMain.NextButton()->isEnabled(),
              "the page reports the missing service and its remedy, and lets the engineer go on");
        Picture("proxy-not-installed",
                "Proxy check: the service is not installed: both lines in red and the advice to install it");
        FDialogs.Expect("question", "Next on the proxy page: the confirmation question");
        Press(FMain.NextButton());
        RunToEnd(true, "");
    }

    void WifiRoad()
    {
        FRecorder.Road("Wi-Fi on a register of the W family: client with a static address and the proxy running");
        {
            TEmulatorProcess Register(RegisterArguments("w", {"--no-wifi-module"}));
            if (!FindAndPick())
                return;
            auto* WorkType = dynamic_cast<TfmSelectWorkType*>(FMain.VisiblePage());
            if (!Check(WorkType != nullptr, "the work type page is shown"))
                return;
            // Chosen without ChooseWorkType, since Next here must not lead to an address page.
            WorkType->List()->SelectValue(wtWifi);
            Picture("work-type-w", "Work type on a W register: NCM, RNDIS, Ethernet and Wi-Fi offered; Wi-Fi chosen");
            FDialogs.Expect("error-no-wifi", "This register has no Wi-Fi module: the error box");
            const auto Before = FDialogs.Shown.size();
            Press(FMain.NextButton());
            // Exactly one new box must have been shown, and its text must be the last one
            // recorded.
            Check(FDialogs.Shown.size() == Before + 1 && FDialogs.Shown.back() == "В данном устройстве отсутствует "
                                                                                  "Wi-Fi модуль",
                  "the error box says the register has no Wi-Fi module");
            // The error keeps the wizard on the work type page; Home then ends this part of the
            // road.
            Check(FMain.VisibleStep() == TStep::stSelectWorkType, "the work type page stays");
            Press(FMain.HomeButton());
        }
        Check(RunProgram({"ip", "addr", "add", std::string(WifiAddress) + "/32", "dev", "lo"}),
              "the register's Wi-Fi address is reachable");
        TEmulatorProcess Register(
            RegisterArguments("w", {"--wifi-network", WifiNetwork, "--wifi-password", WifiPassword}));
        if (!FindAndPick())
            return;
        auto* WorkType = dynamic_cast<TfmSelectWorkType*>(FMain.VisiblePage());
        if (!Check(WorkType != nullptr, "the work type page is shown"))
            return;
        WorkType->List()->SelectValue(wtWifi);
        Press(FMain.NextButton());
        auto* Mode = dynamic_cast<TfmSelectWifiMode*>(FMain.VisiblePage());
        if (!Check(Mode != nullptr, "the Wi-Fi mode page follows"))
            return;
        const auto Current = Mode->List()->selectedItems();
        Picture("wifi-mode", "The Wi-Fi mode page: the register's current mode selected (" +
                                 Quoted(Current.isEmpty() ? QString() : Current.front()->text()) + ")");
        // A client mode, which leads to the Wi-Fi parameters page rather than straight on.
        Mode->List()->SelectValue(WiFiModePowerSaving);
        Press(FMain.NextButton());
        auto* Page = dynamic_cast<TSetupAddressPage*>(FMain.VisiblePage());
        if (!Check(Page != nullptr && FMain.VisibleStep() == TStep::stSetupWifiParams,
                   "the Wi-Fi parameters page follows a client mode"))
            return;
        Picture("wifi-params", "The Wi-Fi client's addresses as read from the register: " + AddressesShown(*Page));
        Page->StaticButton()->click();
        Page->AddressEdit()->SetText(WifiAddress);
        Page->MaskEdit()->SetText(LanMask);
        Page->GatewayEdit()->SetText(LanGateway);
        Page->ProxyBox()->setChecked(true);
        Picture("wifi-params-static",
                "Wi-Fi client: a static address typed in, proxy box ticked: " + AddressesShown(*Page));
        // A running service needs no start: the check below also expects no start request.
        FService.Set(TServiceCase::scRunning);
        auto* Proxy = OpenProxyCheck(true);
        if (!Proxy)
            return;
        Check(StdText(Proxy->StartedLabel()->text()) == "Служба ferrolink запущена" && !FService.Pending(),
              "the running service is reported at once, without a start");
        Picture("proxy-running", "Proxy check: the service is installed and running: both lines in green at once");
        Press(FMain.NextButton());
        auto* Point = dynamic_cast<TfmSetupWifiPoint*>(FMain.VisiblePage());
        if (!Check(Point != nullptr, "the Wi-Fi network page follows the proxy check"))
            return;
        Picture("wifi-point",
                "The Wi-Fi network page as read from the register: name " + Quoted(Point->NameEdit()->text()));
        // Typed through the line edits' own setText, as the engineer would type them.
        Point->NameEdit()->setText(QString::fromUtf8(WifiNetwork));
        Point->PasswordEdit()->setText(QString::fromUtf8(WifiPassword));
        Picture("wifi-point-typed", std::string("The Wi-Fi network page: the network \"") + WifiNetwork +
                                        "\" and its password typed in (the password is hidden)");
        FDialogs.Expect("question", "Next on the Wi-Fi network page: the confirmation question");
        Press(FMain.NextButton());
        RunToEnd(true, "");
    }

    void FailingRoad()
    {
        FRecorder.Road("A failing run: the proxy service dies as it starts, and the register refuses to reboot");
        // Every answer is delayed by 150 ms and the named command fails, so the task ends with
        // FailingText.
        TEmulatorProcess Register(RegisterArguments("nxp", {"--fail", FailingCommand, "--delay", SlowAnswerMs}));
        if (!FindAndPick())
            return;
        auto* Page = ChooseWorkType(wtEthernet, "Ethernet");
        if (!Page)
            return;
        Page->StaticButton()->click();
        Page->AddressEdit()->SetText(EthernetAddress);
        // Ticked so that the proxy check page follows and meets the dying service.
        Page->ProxyBox()->setChecked(true);
        // The start is accepted, but the service reports stopped at once, so the page reports a
        // failed start.
        FService.Set(TServiceCase::scDiesOnStart);
        auto* Proxy = OpenProxyCheck(true);
        if (!Proxy)
            return;
        Check(StdText(Proxy->StartedLabel()->text()) ==
                  "Не удалось запустить службу ferrolink. Переустановите приложение",
              "the failed start is reported");
        Picture("proxy-start-failed", "Proxy check: the service is installed, but stopped again as it started: the "
                                      "second line in red");
        FDialogs.Expect("question", "Next on the proxy page: the confirmation question");
        Press(FMain.NextButton());
        RunToEnd(false, FailingText);
    }

    void StopRoad()
    {
        FRecorder.Road("A run stopped with \"Прервать\", then \"Выход\" declined");
        // With a 600 s reboot time the register stays silent longer than any road waits, so the
        // task can be stopped while it waits.
        TEmulatorProcess Register(RegisterArguments("nxp", {}, EndlessRebootMs));
        if (!FindAndPick())
            return;
        auto* Page = ChooseWorkType(wtEthernet, "Ethernet");
        if (!Page)
            return;
        Page->StaticButton()->click();
        Page->AddressEdit()->SetText(EthernetAddress);
        Page->ProxyBox()->setChecked(false);
        FDialogs.Expect("question", "Next without the proxy: the confirmation question");
        Press(FMain.NextButton());
        auto* Progress = dynamic_cast<TfmWorkProgress*>(FMain.VisiblePage());
        if (!Check(Progress != nullptr, "the progress page follows the confirmation"))
            return;
        // The status text must reach the waiting-for-device step, which comes after the register's
        // reboot.
        Check(WaitUntil([&] { return StdText(Progress->StatusEdit()->text()) == "Ожидание устройства"; }, TaskLimitMs),
              "the task waits for the register after its reboot");
        Picture("progress-waiting", "The setup task runs: " + Quoted(Progress->StatusEdit()->text()) +
                                        ", \"Прервать\" enabled, the navigation disabled");
        // Pressed directly: Press would wait for the flow, and the stop is judged by the task and
        // its timer instead.
        Progress->StopButton()->click();
        // The timer must have stopped as well, so the page has shown the result before it is
        // checked.
        const bool Ended =
            WaitUntil([&] { return Progress->Task().State().Completed() && !Progress->TimerActive(); }, ShowLimitMs);
        Check(Ended && !Progress->Task().State().Succeeded(), "\"Прервать\" ends the task as failed");
        Picture("progress-stopped", "Stopped with \"Прервать\": " + Quoted(Progress->ResultLabel()->text()) + " " +
                                        Quoted(Progress->InfoMemo()->toPlainText()));
        FDialogs.Expect("exit-question", "\"Выход\" pressed: the exit question");
        // Only the next question is declined, and only that question is pictured as the exit
        // question.
        FDialogs.DeclineNext();
        Press(FMain.PrevButton());
        // Declining must keep the window shown on the progress page with the Exit text on Prev.
        Check(FMain.isVisible() && FMain.VisibleStep() == TStep::stWorkProgress &&
                  FMain.PrevButton()->text() == UiText("Выход"),
              "declining the exit question leaves the window on the progress page with both final buttons");
        Press(FMain.NextButton());
        Check(FMain.VisibleStep() == TStep::stConnectDevice, "\"Настроить новую ККТ\" returns to the first page");
    }

private:
    // Emulator arguments: the family, the serial line, 115200 baud, announcements to the loopback,
    // the reboot time, then the road's extra arguments in their order.
    std::vector<std::string> RegisterArguments(const std::string& AFamily, const std::vector<std::string>& AExtra,
                                               const char* ARebootMs = RegisterRebootMs) const
    {
        std::vector<std::string> Arguments{"--family", AFamily,         "--com",     RegisterCom,     "--baud",
                                           "115200",   "--announce-to", "127.0.0.1", "--reboot-time", ARebootMs};
        Arguments.insert(Arguments.end(), AExtra.begin(), AExtra.end());
        return Arguments;
    }

    TfmSearchDevice* OpenSearch()
    {
        // Called only from the first page, whose Next leads to the search.
        Press(FMain.NextButton());
        auto* Search = dynamic_cast<TfmSearchDevice*>(FMain.VisiblePage());
        if (!Check(Search != nullptr, "the search page follows the first page"))
            return nullptr;
        return Search;
    }

    // Opens the search, waits for the register, and goes on to the work type page. The search is
    // pictured only the first time, as every later search looks the same.
    bool FindAndPick()
    {
        auto* Search = OpenSearch();
        if (!Search)
            return false;
        auto* List = Search->DeviceList();
        if (!FSearchPictured) {
            Check(Search->TimerActive() && List->topLevelItemCount() == 0, "the search runs, nothing found yet");
            Picture("search-running", "The search runs: " + Quoted(Search->StatusLabel()->text()) +
                                          ", nothing found yet, \"Остановить поиск\" usable");
        }
        // Two rows are needed: the register on its serial line and the same register on the
        // network.
        if (!Check(WaitUntil([&] { return List->topLevelItemCount() >= 2; }, FoundLimitMs),
                   "the register is found on its serial line and on the network"))
            return false;
        const auto Selected = List->selectedItems();
        // The selected row's third column must begin with COM, the serial entry.
        Check(Selected.size() == 1 && Selected.front()->text(2).startsWith(QStringLiteral("COM")),
              "the register on the serial line is selected");
        if (!FSearchPictured)
            Picture("search-found", "The register found on its serial line (selected) and on the network");
        // Set even when the checks above failed, so no later search is pictured again.
        FSearchPictured = true;
        Press(FMain.NextButton());
        return Check(FMain.VisibleStep() == TStep::stSelectWorkType,
                     "the identity was read and the work type page follows");
    }

    // Picks AType on the work type page and returns the address page that follows, or null. Each
    // work type name is pictured only once: Ethernet is chosen by three roads but pictured once.
    TSetupAddressPage* ChooseWorkType(TWorkType AType, const std::string& AName)
    {
        auto* Page = dynamic_cast<TfmSelectWorkType*>(FMain.VisiblePage());
        if (!Check(Page != nullptr, "the work type page is shown"))
            return nullptr;
        Page->List()->SelectValue(AType);
        // insert reports true only for a name not seen before.
        if (FWorkTypesPictured.insert(AName).second)
            Picture("work-type-" + AName, "Work type: " + AName + " chosen among the " +
                                              std::to_string(Page->List()->count()) +
                                              " interfaces this register offers");
        Press(FMain.NextButton());
        auto* Address = dynamic_cast<TSetupAddressPage*>(FMain.VisiblePage());
        Check(Address != nullptr, "the " + AName + " page follows");
        return Address;
    }

    // Next on an address page with the proxy box as given; the proxy check page once it has asked
    // the service manager (AWaitForResult: and had its answer).
    TfmCheckProxy* OpenProxyCheck(bool AWaitForResult)
    {
        // A plain click rather than Press, which would wait for the flow to end; the RNDIS road
        // needs the page while the start is pending.
        FMain.NextButton()->click();
        auto* Proxy = dynamic_cast<TfmCheckProxy*>(FMain.VisiblePage());
        if (!Check(Proxy != nullptr && FMain.VisibleStep() == TStep::stCheckProxy, "the proxy check page follows"))
            return nullptr;
        if (AWaitForResult)
            Check(WaitUntil([this] { return !FMain.Flow().Busy(); }, ShowLimitMs), "the service check ends");
        return Proxy;
    }

    void RunToEnd(bool ASucceed, const std::string& AFailure)
    {
        // Expects the progress page that the confirmation question has just led to.
        auto* Page = dynamic_cast<TfmWorkProgress*>(FMain.VisiblePage());
        if (!Check(Page != nullptr, "the progress page follows the confirmation"))
            return;
        // All three navigation buttons must be disabled while the task runs.
        Check(!FMain.NextButton()->isEnabled() && !FMain.PrevButton()->isEnabled() && !FMain.HomeButton()->isEnabled(),
              "navigation is disabled while the task runs");
        Check(WaitUntil([&] { return !Page->StatusEdit()->text().isEmpty(); }, ShowLimitMs),
              "the task shows its first step");
        const auto Status = Page->StatusEdit()->text();
        // Read before the picture and checked again after it, so a pass shows that the picture was
        // taken while the task still ran.
        const bool Running = !Page->Task().State().Completed();
        Picture("progress-running", "The setup task runs: " + Quoted(Status));
        Check(Running && !Page->Task().State().Completed(), "the running picture was taken while the task ran");
        // The timer must stop too, so that the result labels are final before they are read.
        const bool Ended =
            WaitUntil([&] { return Page->Task().State().Completed() && !Page->TimerActive(); }, TaskLimitMs);
        if (!Check(Ended, "the setup task ends"))
            return;
        const auto& State = Page->Task().State();
        if (ASucceed) {
            Check(State.Succeeded() && State.Text() == "Настройка успешно завершена",
                  "the task reports \"Настройка успешно завершена\" (" + State.Text() + " / " + State.FailedInfo() +
                      ")");
            Check(StdText(Page->ResultLabel()->text()) == "Настройка ККТ успешно завершена", "the page shows success");
            Picture("progress-success", "The setup ended: " + Quoted(Page->ResultLabel()->text()) +
                                            ", the caption bar " + Quoted(FMain.CaptionBar()->text()) +
                                            ", \"Выход\" and \"Настроить новую ККТ\" offered");
        } else {
            // The result label must be exactly the error prefix, and the info box must hold the
            // failure text alone.
            Check(!State.Succeeded() && StdText(Page->ResultLabel()->text()) == "Ошибка: " &&
                      StdText(Page->InfoMemo()->toPlainText()) == AFailure,
                  "the page shows \"Ошибка: \" and the task's failure text (" + State.FailedInfo() + ")");
            Picture("progress-failure", "The setup ended: " + Quoted(Page->ResultLabel()->text()) + " " +
                                            Quoted(Page->InfoMemo()->toPlainText()) + ", the caption bar " +
                                            Quoted(FMain.CaptionBar()->text()));
        }
        Check(FMain.PrevButton()->text() == UiText("Выход") &&
                  FMain.NextButton()->text() == UiText("Настроить новую ККТ"),
              "the two final choices are offered");
        // The new-register button brings the window back to the first page for the next road.
        Press(FMain.NextButton());
        Check(FMain.VisibleStep() == TStep::stConnectDevice, "\"Настроить новую ККТ\" returns to the first page");
    }

    // Pictures the main window; pictures of dialogs call the recorder directly.
    void Picture(const std::string& AName, const std::string& ACaption) { FRecorder.Picture(FMain, AName, ACaption); }

    // A button of the main window, then the page's reads of the register.
    void Press(QPushButton* AButton)
    {
        // Then waits up to 10 s for the page's work to end; a timeout counts as one failure.
        AButton->click();
        Check(WaitUntil([this] { return !FMain.Flow().Busy(); }, ShowLimitMs), "the page's work ends");
    }

    bool Check(bool AOk, const std::string& AWhat)
    {
        // Flushed at once so each line shows while the tour runs, even if it later hangs.
        std::printf("  %s: %s\n", AOk ? "ok" : "FAILED", AWhat.c_str());
        std::fflush(stdout);
        // Counted here and returned, so callers can stop a road on the same value.
        if (!AOk)
            ++FFailures;
        return AOk;
    }

    TfmMain& FMain;
    TTourRecorder& FRecorder;
    TTourDialogs& FDialogs;
    TTourServiceControl& FService;
    // True once the first search has been pictured; later searches are not pictured again.
    bool FSearchPictured = false;
    // The work type names already pictured.
    std::set<std::string> FWorkTypesPictured;
    int FFailures = 0;
};

} // namespace

namespace {

// One start of the program with the driver as AConf describes it (nothing: not installed).
int DriverStart(TTourRecorder& ARecorder, TTourDialogs& ADialogs, TTourServiceControl& AService,
                const std::string& AConfPath, const char* AConf, const std::string& ANotice, const std::string& AName,
                const std::string& ACaption)
{
    // Removed first so no file from an earlier start remains; a null AConf leaves it absent. A
    // fresh TfmMain then runs the driver check of a new program start, and it is destroyed on
    // return.
    std::filesystem::remove(AConfPath);
    if (AConf)
        std::ofstream(AConfPath) << AConf;
    TfmMain Main;
    TTour Tour(Main, ARecorder, ADialogs, AService);
    Tour.DriverCheck(ANotice, AName, ACaption);
    return Tour.Failures();
}

} // namespace

int main(int argc, char* argv[])
{
    // Taken absolute before anything else runs; the default is "tour" under the current folder.
    const std::string Folder = std::filesystem::absolute(argc > 1 ? argv[1] : "tour").string();
    if (::geteuid() != 0) {
        std::fprintf(stderr, "orvane-tour: needs root for network namespaces of its own; skipped\n");
        return SkipExitCode;
    }
    // Called before the screen, the application and any other thread, as it needs. The processes
    // started later inherit the namespace.
    if (!EnterOwnNetworkNamespace())
        return SkipExitCode;
    // Declared before the application, so the screen outlives it and the window manager still runs
    // while the application closes.
    TTourScreen Screen;
    if (!Screen.Ready()) {
        std::fprintf(stderr, "orvane-tour: no screen of its own: %s; skipped\n", Screen.Problem().c_str());
        return SkipExitCode;
    }
    std::filesystem::create_directories(Folder);
    // Old pictures are removed so that the folder holds only this run's numbered pictures.
    for (const auto& Entry : std::filesystem::directory_iterator(Folder))
        if (Entry.path().extension() == ".png")
            std::filesystem::remove(Entry.path());

    // The driver's configuration and the emulated serial lines live in a folder of the tour's own.
    TTempFolder Work;
    // The driver configuration file; each driver start rewrites it.
    const auto DriverConf = Work.Path() + "/kassor.conf";
    TEnvironmentVariable Conf("KASSOR_DRIVER_CONF", DriverConf);
    TEnvironmentVariable Serial("VANTREL_SERIAL_DIR", Work.Path());

    // Set before the application is built, so that it shows its windows on the tour's X server.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication Application(argc, argv);
    QuietPlatformNotes();
    QApplication::setFont(UiFont(design::WindowFont));
    // A frameless window manager is a failure rather than a skip: it returns 1.
    if (!WindowManagerFrames()) {
        std::fprintf(stderr, "orvane-tour: the window manager frames no window\n");
        return 1;
    }

    TTourRecorder Recorder(Folder);
    TTourDialogs Dialogs(Recorder);
    // The dialogs and the service control are installed before any window exists, so every box and
    // service query goes through them. Both are set back to null before these objects are
    // destroyed.
    SetUserDialogs(&Dialogs);
    TTourServiceControl Service;
    SetServiceControl(&Service);
    int Failures = 0;
    Recorder.Road("The driver check on the first page, at three starts of the program");
    // The file is absent: the driver is not installed.
    Failures +=
        DriverStart(Recorder, Dialogs, Service, DriverConf, nullptr,
                    "Внимание! Не установлен драйвер ФР\nДля корректной работы установите драйвер версии не "
                    "ниже 4.13.0.594 и перезапустите приложение",
                    "driver-missing", "Page 0: the fiscal driver is not installed: the red notice, Next disabled");
    Failures += DriverStart(Recorder, Dialogs, Service, DriverConf, OldDriverConf,
                            "Внимание! Установленная версия драйвера ФР меньше минимальной\nДля корректной работы "
                            "необходима версия не ниже 4.13.0.594",
                            "driver-too-old",
                            "Page 0: driver 4.13.0.593 is older than 4.13.0.594: the red notice, "
                            "Next disabled");
    // From here on the driver is recent enough for every road.
    std::filesystem::remove(DriverConf);
    std::ofstream(DriverConf) << CurrentDriverConf;
    {
        // One window for all the roads, which run in this order. The nothing-found and adapter
        // roads start no emulator, and the Ethernet road adds the address that the failing and
        // stop roads use.
        TfmMain Main;
        TTour Tour(Main, Recorder, Dialogs, Service);
        Tour.DriverCheck("", "connect-device", "Page 0: the driver is recent enough: no notice, Next enabled");
        Tour.NothingFoundRoad();
        Tour.AdapterRoad();
        Tour.EthernetRoad();
        Tour.RNDISRoad();
        Tour.NCMRoad();
        Tour.WifiRoad();
        Tour.FailingRoad();
        Tour.StopRoad();
        Failures += Tour.Failures();
    }
    SetServiceControl(nullptr);
    SetUserDialogs(nullptr);
    // The index is written after every road, so it lists every picture taken.
    Recorder.WriteIndex();
    // Pictures taken without a frame count as one failure in total.
    if (Recorder.Unframed() > 0) {
        std::printf("  FAILED: %d pictures without the window manager's frame\n", Recorder.Unframed());
        ++Failures;
    }
    std::printf("%s: %s\n", Failures == 0 ? "every road ended as expected" : "some roads went wrong",
                Recorder.IndexPath().c_str());
    // 0 only when every check passed and every picture had its frame.
    return Failures == 0 ? 0 : 1;
}
