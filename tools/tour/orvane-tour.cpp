// orvane-tour: drives the wizard's real main window offscreen along its roads against emulated
// registers (kkt-emulator) and saves a picture of every page it passes, with index.html listing
// them in order. Each road checks where it ends, so the tour is also the GUI end-to-end test.
//
// It runs as root in a network namespace of its own: the registers take the fixed port 7778 and
// the announcement port there, and the USB network adapters the roads make touch nothing of the
// machine's. Exit code 0 when every road ended as expected, 77 when it cannot run here (no root).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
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
#include "engine/SetupWorkTask.h"
#include "qt/IPAddressEdit.h"
#include "qt/PageControls.h"
#include "qt/SetupAddressPage.h"
#include "qt/UiText.h"
#include "qt/fmuMain.h"
#include "qt/fmuSearchDevice.h"
#include "qt/fmuSelectWorkType.h"
#include "qt/fmuWorkProgress.h"

namespace {

constexpr int SkipExitCode = 77;
constexpr int WindowFontSize = 11;

// Real-time limits; each only keeps a broken build from hanging the tour.
constexpr int ShowLimitMs = 10000;
constexpr int FoundLimitMs = 30000;
constexpr int SearchEndLimitMs = 40000;
constexpr int TaskLimitMs = 240000;
constexpr int RunningPictureDelayMs = 1500;

// The emulated register's serial line; the machine's own ports keep their numbers.
constexpr const char* RegisterCom = "7";
constexpr const char* RegisterRebootMs = "1000";
constexpr const char* FailingCommand = "RebootKKT=14";
constexpr const char* FailingText = "Ошибка 14, Команда недопустима в этом режиме";

// The Ethernet road's register address; the tour's namespace holds it so that the PC reaches it.
constexpr const char* EthernetAddress = "192.168.1.150";
constexpr const char* EthernetMask = "255.255.255.0";
constexpr const char* EthernetGateway = "192.168.1.1";

// The stand-in for a register's USB adapter on the road where nothing answers.
constexpr const char* LoneAdapter = "kktusb9";
constexpr const char* RNDISAlias = "Remote NDIS based Internet Sharing Device";

class TTour {
public:
    TTour(TfmMain& AMain, TTourRecorder& ARecorder, TTourDialogs& ADialogs)
        : FMain(AMain), FRecorder(ARecorder), FDialogs(ADialogs)
    {
    }

    int Failures() const { return FFailures; }

    void Start()
    {
        FMain.show();
        Check(WaitUntil([this] { return FMain.PageIndex() == 0; }, ShowLimitMs), "the first page is shown");
        Picture("connect-device", "Page 0: connect the register; the driver check passed");
    }

    void EthernetRoad()
    {
        FRecorder.Road("Ethernet with a static address");
        Check(RunProgram({"ip", "addr", "add", std::string(EthernetAddress) + "/32", "dev", "lo"}),
              "the register's Ethernet address is reachable");
        TEmulatorProcess Register(RegisterArguments({}));
        if (!FindAndPick(true))
            return;
        if (!ChooseWorkType(wtEthernet, "Ethernet"))
            return;
        auto* Page = dynamic_cast<TSetupAddressPage*>(FMain.VisiblePage());
        if (!Check(Page != nullptr, "the Ethernet page follows"))
            return;
        Picture("ethernet-page", "Ethernet parameters as read from the register");
        Page->StaticButton()->click();
        Page->AddressEdit()->SetText(EthernetAddress);
        Page->MaskEdit()->SetText(EthernetMask);
        Page->GatewayEdit()->SetText(EthernetGateway);
        Page->ProxyBox()->setChecked(false);
        Picture("ethernet-static", "Ethernet: a static address typed in, no proxy");
        Press(FMain.NextButton());
        RunToEnd(true, "");
    }

    void RNDISRoad()
    {
        FRecorder.Road("RNDIS with the proxy check (the road of a typical job)");
        TEmulatorProcess Register(RegisterArguments({}));
        if (!FindAndPick(true))
            return;
        if (!ChooseWorkType(wtRNDIS, "RNDIS"))
            return;
        auto* Page = dynamic_cast<TSetupAddressPage*>(FMain.VisiblePage());
        if (!Check(Page != nullptr, "the RNDIS page follows"))
            return;
        Picture("rndis-page", "RNDIS parameters: the register's address, the PC's adapter address proposed, proxy on");
        Press(FMain.NextButton());
        if (!Check(FMain.PageIndex() == 7, "the proxy check page follows"))
            return;
        Picture("proxy-check", "The proxy service check");
        Press(FMain.NextButton());
        RunToEnd(true, "");
    }

    void FailingRoad()
    {
        FRecorder.Road("A failing run: the register refuses to reboot");
        TEmulatorProcess Register(RegisterArguments({"--fail", FailingCommand}));
        if (!FindAndPick(true))
            return;
        if (!ChooseWorkType(wtEthernet, "Ethernet"))
            return;
        auto* Page = dynamic_cast<TSetupAddressPage*>(FMain.VisiblePage());
        if (!Check(Page != nullptr, "the Ethernet page follows"))
            return;
        Page->StaticButton()->click();
        Page->AddressEdit()->SetText(EthernetAddress);
        Page->ProxyBox()->setChecked(false);
        Press(FMain.NextButton());
        RunToEnd(false, FailingText);
    }

    void AdapterRoad()
    {
        FRecorder.Road("Nothing answers, but a register's USB network adapter is present");
        // A veth pair: the PC's end stands for the adapter, its peer for the register's side.
        const std::string Peer = std::string(LoneAdapter) + "p";
        const bool Made = RunProgram({"ip", "link", "add", LoneAdapter, "type", "veth", "peer", "name", Peer}) &&
                          RunProgram({"ip", "link", "set", LoneAdapter, "alias", RNDISAlias}) &&
                          RunProgram({"ip", "link", "set", Peer, "up"}) &&
                          RunProgram({"ip", "link", "set", LoneAdapter, "up"});
        if (Check(Made, "a register's USB adapter stands in")) {
            FDialogs.AdapterAnswer = 1;
            const int Before = FDialogs.DialogsShown;
            Press(FMain.NextButton());
            auto* Search = dynamic_cast<TfmSearchDevice*>(FMain.VisiblePage());
            if (Check(Search != nullptr, "the search page follows")) {
                LetRun(RunningPictureDelayMs);
                Picture("search-empty", "The search runs and finds nothing");
                Check(WaitUntil([&] { return FDialogs.DialogsShown > Before; }, SearchEndLimitMs),
                      "the adapter dialog is offered when the search ends empty");
                Check(WaitUntil(
                          [&] {
                              return Search->TimerActive() &&
                                     StdText(Search->StatusLabel()->text()) == "Поиск подключенных ККТ ...";
                          },
                          ShowLimitMs),
                      "the search starts again once the adapter has its address");
                Picture("search-again", "The adapter has its address; the search runs again");
                Press(FMain.HomeButton());
            }
        }
        RunProgram({"ip", "link", "del", LoneAdapter});
    }

private:
    std::vector<std::string> RegisterArguments(const std::vector<std::string>& AExtra) const
    {
        std::vector<std::string> Arguments{"--family", "nxp",           "--com",     RegisterCom,     "--baud",
                                           "115200",   "--announce-to", "127.0.0.1", "--reboot-time", RegisterRebootMs};
        Arguments.insert(Arguments.end(), AExtra.begin(), AExtra.end());
        return Arguments;
    }

    bool FindAndPick(bool AExpectNetwork)
    {
        Press(FMain.NextButton());
        auto* Search = dynamic_cast<TfmSearchDevice*>(FMain.VisiblePage());
        if (!Check(Search != nullptr, "the search page follows the first page"))
            return false;
        auto* List = Search->DeviceList();
        LetRun(RunningPictureDelayMs / 3);
        Picture("search-running", "The search runs");
        const auto Rows = AExpectNetwork ? 2 : 1;
        if (!Check(WaitUntil([&] { return List->topLevelItemCount() >= Rows; }, FoundLimitMs),
                   "the register is found on its serial line and on the network"))
            return false;
        const auto Selected = List->selectedItems();
        Check(Selected.size() == 1 && Selected.front()->text(2).startsWith(QStringLiteral("COM")),
              "the register on the serial line is selected");
        Picture("search-found", "The register found on its serial line (selected) and on the network");
        Press(FMain.NextButton());
        return Check(FMain.PageIndex() == 2, "the identity was read and the work type page follows");
    }

    bool ChooseWorkType(TWorkType AType, const std::string& AName)
    {
        auto* Page = dynamic_cast<TfmSelectWorkType*>(FMain.VisiblePage());
        if (!Check(Page != nullptr, "the work type page is shown"))
            return false;
        Page->List()->SelectValue(AType);
        Picture("work-type-" + AName, "Work type: " + AName + " chosen");
        Press(FMain.NextButton());
        return true;
    }

    void RunToEnd(bool ASucceed, const std::string& AFailure)
    {
        auto* Page = dynamic_cast<TfmWorkProgress*>(FMain.VisiblePage());
        if (!Check(Page != nullptr, "the progress page follows the confirmation"))
            return;
        Check(!FMain.NextButton()->isEnabled() && !FMain.PrevButton()->isEnabled() && !FMain.HomeButton()->isEnabled(),
              "navigation is disabled while the task runs");
        LetRun(RunningPictureDelayMs);
        Picture("progress-running", "The setup task runs: " + StdText(Page->StatusEdit()->text()));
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
            Picture("progress-success", "The setup succeeded");
        } else {
            Check(!State.Succeeded() && StdText(Page->ResultLabel()->text()) == "Ошибка: " &&
                      StdText(Page->InfoMemo()->toPlainText()) == AFailure,
                  "the page shows \"Ошибка: \" and the task's failure text (" + State.FailedInfo() + ")");
            Picture("progress-failure", "The setup failed");
        }
        Check(FMain.PrevButton()->text() == UiText("Выход") &&
                  FMain.NextButton()->text() == UiText("Настроить новую ККТ"),
              "the two final choices are offered");
        Press(FMain.NextButton());
        Check(FMain.PageIndex() == 0, "\"Настроить новую ККТ\" returns to the first page");
    }

    void Picture(const std::string& AName, const std::string& ACaption) { FRecorder.Picture(FMain, AName, ACaption); }

    // A button of the main window, then the page's reads of the register.
    void Press(QPushButton* AButton)
    {
        AButton->click();
        Check(WaitUntil([this] { return !FMain.Flow().Busy(); }, ShowLimitMs), "the page's work ends");
    }

    bool Check(bool AOk, const std::string& AWhat)
    {
        std::printf("  %s: %s\n", AOk ? "ok" : "FAILED", AWhat.c_str());
        std::fflush(stdout);
        if (!AOk)
            ++FFailures;
        return AOk;
    }

    TfmMain& FMain;
    TTourRecorder& FRecorder;
    TTourDialogs& FDialogs;
    int FFailures = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    const std::string Folder = std::filesystem::absolute(argc > 1 ? argv[1] : "tour").string();
    if (::geteuid() != 0) {
        std::fprintf(stderr, "orvane-tour: needs root for network namespaces of its own; skipped\n");
        return SkipExitCode;
    }
    if (!EnterOwnNetworkNamespace())
        return SkipExitCode;
    std::filesystem::create_directories(Folder);
    for (const auto& Entry : std::filesystem::directory_iterator(Folder))
        if (Entry.path().extension() == ".png")
            std::filesystem::remove(Entry.path());

    // The driver counts as installed, and the emulated serial lines are registered, in a folder
    // of the tour's own.
    TTempFolder Work;
    const auto DriverConf = Work.Path() + "/kassor.conf";
    std::ofstream(DriverConf) << "[driver]\n";
    TEnvironmentVariable Conf("KASSOR_DRIVER_CONF", DriverConf);
    TEnvironmentVariable Serial("VANTREL_SERIAL_DIR", Work.Path());

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication Application(argc, argv);
    QuietPlatformNotes();
    QApplication::setFont(UiFont("Tahoma", WindowFontSize));

    TTourRecorder Recorder(Folder);
    TTourDialogs Dialogs(Recorder);
    SetUserDialogs(&Dialogs);
    int Failures = 0;
    {
        TfmMain Main;
        TTour Tour(Main, Recorder, Dialogs);
        Tour.Start();
        Tour.EthernetRoad();
        Tour.RNDISRoad();
        Tour.FailingRoad();
        Tour.AdapterRoad();
        Failures = Tour.Failures();
    }
    SetUserDialogs(nullptr);
    Recorder.WriteIndex();
    std::printf("%s: %s\n", Failures == 0 ? "every road ended as expected" : "some roads went wrong",
                Recorder.IndexPath().c_str());
    return Failures == 0 ? 0 : 1;
}
