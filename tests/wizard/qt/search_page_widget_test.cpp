// The device search page in the real main window, offscreen, against emulated registers run as
// processes: what it lists and selects, the empty-search messages, the adapter dialog, a register
// that stops answering before Next, and a second Next click while the first is still working.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "EmulatorProcess.h"
#include "TestNetns.h"
#include "WindowTestSupport.h"
#include "engine/AnnouncementPort.h"
#include "engine/SearchDevice.Serial.h"
#include "platform/Clock.h"
#include "platform/Utf8Text.h"
#include "qt/Images.h"
#include "qt/UiText.h"
#include "qt/fmuMain.h"
#include "qt/fmuSearchDevice.h"

namespace {

// The network search's window in milliseconds; tests move the manual clock one past it to end the
// search.
constexpr std::uint64_t NetworkSearchMs = 10000;
constexpr const char* NotFoundMessage = "message: ККТ не найдено.\r\nПроверьте подключение ККТ к ПК и повторите поиск";
constexpr const char* RNDISAlias = "Remote NDIS based Internet Sharing Device";
constexpr const char* NCMAlias = "UsbNcm Host Device";

// Installs the given clock for the object's lifetime and clears it on destruction. Copying is
// deleted, so each install is undone exactly once.
class TClockInPlace {
public:
    explicit TClockInPlace(platform::IClock& AClock) { platform::SetClock(&AClock); }
    ~TClockInPlace() { platform::SetClock(nullptr); }
    TClockInPlace(const TClockInPlace&) = delete;
    TClockInPlace& operator=(const TClockInPlace&) = delete;
};

class SearchPageWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication();
        // Writes the driver config file that KASSOR_DRIVER_CONF names before any window is built
        // by OpenSearchPage.
        std::ofstream(FDriverConf) << "[driver]\n";
        // Each test gets a free UDP port, and network emulators are pointed at it through
        // --announce-port.
        SetAnnouncementPort(FreeUdpPort());
    }

    // The window is destroyed in TearDown, before any fixture member such as the temporary folder
    // or the environment variables.
    void TearDown() override { Main.reset(); }

    // The main window with the search page shown, as Next on the first page leaves it.
    TfmSearchDevice& OpenSearchPage()
    {
        // Any window from an earlier case is destroyed before the new one is built.
        Main.reset();
        Main = std::make_unique<TfmMain>();
        Main->show();
        EXPECT_TRUE(WaitWithEvents([&] { return Main->VisibleStep() == TStep::stConnectDevice; }));
        Click(Main->NextButton());
        auto* Page = dynamic_cast<TfmSearchDevice*>(Main->VisiblePage());
        // Throws instead of returning a bad reference when Next did not lead to the search page.
        if (!Page)
            throw std::runtime_error("the search page did not follow the first page");
        return *Page;
    }

    // Every serial probe has ended; the network search then runs until its window closes.
    static bool SerialProbesEnded(TfmSearchDevice& APage)
    {
        // Only serial search entries count; network entries are ignored, since they run until the
        // clock closes their window.
        for (std::size_t I = 0; I < APage.Search().Count(); ++I)
            if (dynamic_cast<TSearchDeviceSerial*>(&APage.Search()[I]) && !APage.Search()[I].Finished())
                return false;
        return true;
    }

    // Ends the search on the manual clock and waits for the page to see it.
    static bool EndSearch(TfmSearchDevice& APage, platform::TManualClock& AClock)
    {
        if (!WaitWithEvents([&] { return SerialProbesEnded(APage); }))
            return false;
        // With the manual clock at 1000000, this moves it to 1010001, past the network window, and
        // then waits until the page's timer stops.
        AClock.Advance(NetworkSearchMs + 1);
        return WaitWithEvents([&] { return !APage.TimerActive(); });
    }

    static std::string Status(TfmSearchDevice& APage) { return StdText(APage.StatusLabel()->text()); }

    // A button of the main window, then its reads of the register.
    void Click(QPushButton* AButton)
    {
        AButton->click();
        EXPECT_TRUE(WaitWithEvents([&] { return !Main->Flow().Busy(); }));
    }

    // Declaration order matters: FDriverConf is built from FFolder, and FConf reads FDriverConf,
    // so each member's initializer uses one declared above it.
    TTempFolder FFolder;
    std::string FDriverConf = FFolder.Path() + "/kassor.conf";
    TEnvironmentVariable FConf{"KASSOR_DRIVER_CONF", FDriverConf};
    TEnvironmentVariable FSerial{"VANTREL_SERIAL_DIR", FFolder.Path()};
    // Records what the wizard shows as "kind: text" strings, which the tests compare.
    TAnsweringDialogs Dialogs;
    std::unique_ptr<TfmMain> Main;
};

QTreeWidgetItem* RowByConnection(QTreeWidget& AList, const QString& APrefix)
{
    for (int I = 0; I < AList.topLevelItemCount(); ++I)
        if (AList.topLevelItem(I)->text(2).startsWith(APrefix))
            return AList.topLevelItem(I);
    return nullptr;
}

} // namespace

TEST_F(SearchPageWindow, SelectsTheSerialRegisterListsTheNetworkOneAndReadsTheIdentityOnNext)
{
    const auto Port = std::to_string(AnnouncementPort());
    TEmulatorProcess Serial({"--family", "nxp", "--com", "41", "--baud", "115200", "--no-tcp"});
    TEmulatorProcess Network(
        {"--family", "w", "--announce-to", "127.0.0.1", "--announce-port", Port, "--announce-interval", "200"});
    auto& Page = OpenSearchPage();
    auto& List = *Page.DeviceList();
    ASSERT_TRUE(WaitWithEvents([&] { return List.topLevelItemCount() == 2; }));

    auto* SerialRow = RowByConnection(List, QStringLiteral("COM"));
    auto* NetworkRow = RowByConnection(List, QStringLiteral("127.0.0.1:"));
    ASSERT_TRUE(SerialRow && NetworkRow);
    EXPECT_EQ(SerialRow->text(2), QStringLiteral("COM41, 115200"));
    EXPECT_EQ(NetworkRow->text(2), QString::fromStdString("127.0.0.1:" + std::to_string(Network.Port())));
    // The serial register's row is selected and the network one is not, and the Start button stays
    // disabled while rows are listed.
    EXPECT_TRUE(SerialRow->isSelected());
    EXPECT_FALSE(NetworkRow->isSelected());
    EXPECT_TRUE(Main->NextButton()->isEnabled());
    EXPECT_TRUE(Page.NextLabel()->isVisible());
    EXPECT_FALSE(Page.StartButton()->isEnabled());

    // Read from the row before Next, so it can be compared with what the identity read stores.
    const auto SerialNumber = StdText(SerialRow->text(1));
    Click(Main->NextButton());
    EXPECT_EQ(Main->VisibleStep(), TStep::stSelectWorkType);
    EXPECT_EQ(Controller().DeviceConnectionParams.ComPortNumber, 41);
    EXPECT_EQ(Controller().DeviceParams.SerialNumber, SerialNumber);
    EXPECT_EQ(Controller().DeviceParams.GetDeviceType(), dtNXP);
    EXPECT_FALSE(Controller().DeviceParams.FirmwareVer.empty());
    EXPECT_TRUE(Dialogs.Shown.empty());
}

TEST_F(SearchPageWindow, ARegistersTextsThatAreNotUtf8AreListedWithReplacementCharacters)
{
    // A description in a single-byte Cyrillic code page, and bytes no text has.
    const std::string Description = "\xCA\xCA\xD2 \xFF";
    const std::string Serial = "0012\xFE\xFF";
    TEmulatorProcess Network({"--family", "w", "--description", Description, "--serial", Serial, "--announce-to",
                              "127.0.0.1", "--announce-port", std::to_string(AnnouncementPort()), "--announce-interval",
                              "200"});
    auto& Page = OpenSearchPage();
    auto& List = *Page.DeviceList();
    ASSERT_TRUE(WaitWithEvents([&] { return List.topLevelItemCount() == 1; }));
    const auto* Row = List.topLevelItem(0);
    // Each column must hold ValidUtf8 of the raw bytes, so invalid bytes become U+FFFD and the row
    // is still listed.
    EXPECT_EQ(Row->text(0), QString::fromUtf8(platform::ValidUtf8(Description).c_str()));
    EXPECT_EQ(Row->text(1), QString::fromUtf8(platform::ValidUtf8(Serial).c_str()));
    EXPECT_EQ(Row->text(0).count(QChar(0xFFFD)), 4);
    EXPECT_TRUE(Dialogs.Shown.empty());
}

TEST_F(SearchPageWindow, ASecondNextClickWhileTheFirstIsStillWorkingDoesNothing)
{
    // --delay slows the register's answers, so the page is still reading when the queued second
    // click arrives.
    TEmulatorProcess Serial({"--family", "nxp", "--com", "42", "--baud", "115200", "--no-tcp", "--delay", "100"});
    auto& Page = OpenSearchPage();
    ASSERT_TRUE(WaitWithEvents([&] { return Page.DeviceList()->topLevelItemCount() == 1; }));

    // Queued before the first click is handled: it arrives while the page reads the register.
    auto* Next = Main->NextButton();
    QMetaObject::invokeMethod(
        Next, [Next] { Next->click(); }, Qt::QueuedConnection);
    Click(Next);
    // The predicate never holds, so this only keeps events running for 300 ms, long enough for a
    // wrong second step to happen.
    WaitWithEvents([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(Main->VisibleStep(), TStep::stSelectWorkType) << "the second click moved on from the work type page";
}

TEST_F(SearchPageWindow, AnEmptySearchSaysNothingWasFoundUnlessTheUserStoppedIt)
{
    std::unique_ptr<TTestNetns> Ns;
    std::unique_ptr<TInsideNetns> Inside;
    if (RunningAsRoot()) {
        // No register adapters of the machine's own can change what the page offers.
        Ns = std::make_unique<TTestNetns>();
        Inside = std::make_unique<TInsideNetns>(*Ns);
    }
    // The search page's timing runs on this manual clock while InPlace lives, so the network
    // window ends only when the test advances it.
    platform::TManualClock Clock(1000000);
    TClockInPlace InPlace(Clock);
    auto& Page = OpenSearchPage();
    ASSERT_TRUE(WaitWithEvents([&] { return SerialProbesEnded(Page); }));
    EXPECT_EQ(Status(Page), "Поиск подключенных ККТ ...");
    ASSERT_TRUE(EndSearch(Page, Clock));

    EXPECT_EQ(Status(Page), "Поиск завершен");
    // The completed search shows the not-found message exactly once.
    EXPECT_EQ(Dialogs.Shown, std::vector<std::string>{NotFoundMessage});
    EXPECT_TRUE(Page.StartButton()->isEnabled());
    EXPECT_FALSE(Page.StopButton()->isEnabled());
    EXPECT_FALSE(Page.Progress()->isVisible());
    EXPECT_FALSE(Main->NextButton()->isEnabled());

    // A new search is started and then stopped by hand, and ending it adds no second message.
    Page.StartButton()->click();
    EXPECT_TRUE(Page.TimerActive());
    Page.StopButton()->click();
    ASSERT_TRUE(EndSearch(Page, Clock));
    EXPECT_EQ(Status(Page), "Поиск завершен");
    EXPECT_EQ(Dialogs.Shown.size(), 1u) << "a stopped search ends without the message";
    Main.reset();
}

TEST_F(SearchPageWindow, AnEmptySearchWithARegistersUsbAdapterOffersToConfigureItAndSearchesAgain)
{
    if (!RunningAsRoot())
        GTEST_SKIP() << "needs root for network namespaces and adapters";
    const std::string Warning = "warning: Внимание! В системе обнаружено более одного \r\nсетевого адаптера, "
                                "связанного с ККТ.\r\nОставьте включенным только одно устройство.";
    const struct {
        std::vector<const char*> Aliases;
        std::vector<std::string> Shown;
    } Cases[] = {
        {{RNDISAlias}, {"dialog: fmAdapterParamsDlg"}},
        // The "Remote NDIS" adapter is listed first and is the one configured.
        {{NCMAlias, RNDISAlias}, {Warning, "dialog: fmAdapterParamsDlg"}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Aliases.size());
        // Each case gets a fresh namespace, so adapters from the previous case are gone.
        TTestNetns Ns;
        TInsideNetns Inside(Ns);
        std::string RNDISAdapter;
        for (std::size_t I = 0; I < Case.Aliases.size(); ++I) {
            const auto Name = "kkta" + std::to_string(I);
            // Each adapter is one end of a veth pair, renamed through its alias, with both ends
            // brought up.
            ASSERT_EQ(Ns.Exec({"ip", "link", "add", Name, "type", "veth", "peer", "name", Name + "p"}).first, 0);
            ASSERT_EQ(Ns.Exec({"ip", "link", "set", Name, "alias", Case.Aliases[I]}).first, 0);
            ASSERT_EQ(Ns.Exec({"ip", "link", "set", Name + "p", "up"}).first, 0);
            ASSERT_EQ(Ns.Exec({"ip", "link", "set", Name, "up"}).first, 0);
            if (std::string(Case.Aliases[I]) == RNDISAlias)
                RNDISAdapter = Name;
        }
        Dialogs.Shown.clear();
        Dialogs.AdapterAnswer = 1;
        platform::TManualClock Clock(1000000);
        TClockInPlace InPlace(Clock);
        auto& Page = OpenSearchPage();
        ASSERT_TRUE(WaitWithEvents([&] { return SerialProbesEnded(Page); }));
        // Only the network window has to end here; the empty search then brings up the warning and
        // the dialog.
        Clock.Advance(NetworkSearchMs + 1);
        // The dialog's answer starts a new search at once.
        ASSERT_TRUE(
            WaitWithEvents([&] { return !Dialogs.Shown.empty() && Status(Page) == "Поиск подключенных ККТ ..."; }));
        EXPECT_EQ(Dialogs.Shown, Case.Shown);
        const auto Address = Ns.Exec({"ip", "-4", "-o", "addr", "show", "dev", RNDISAdapter}).second;
        EXPECT_NE(Address.find("192.168.137.1/24"), std::string::npos) << Address;
        EXPECT_TRUE(Page.TimerActive()) << "a new search follows";
        Main.reset();
    }
}

TEST_F(SearchPageWindow, ARegisterThatStopsAnsweringGivesTheDriversErrorAndTheWizardStaysUsable)
{
    const auto Control = FFolder.Path() + "/control";
    TEmulatorProcess Serial({"--family", "nxp", "--com", "43", "--baud", "115200", "--no-tcp", "--control", Control});
    auto& Page = OpenSearchPage();
    ASSERT_TRUE(WaitWithEvents([&] { return Page.DeviceList()->topLevelItemCount() == 1; }));
    // The new control contents are written beside the file and renamed onto it, so the emulator
    // never reads a half-written control file.
    std::ofstream(Control + ".new") << "--mute\n";
    std::rename((Control + ".new").c_str(), Control.c_str());

    Click(Main->NextButton());
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    // The single dialog is an error starting with "Ошибка -" that carries the driver's no-link
    // text, and the wizard stays on the search page with the timer stopped.
    EXPECT_EQ(Dialogs.Shown[0].rfind("error: Ошибка -", 0), 0u) << Dialogs.Shown[0];
    EXPECT_NE(Dialogs.Shown[0].find("Нет связи"), std::string::npos) << Dialogs.Shown[0];
    EXPECT_EQ(Main->VisibleStep(), TStep::stSearchDevice);
    EXPECT_FALSE(Page.TimerActive());

    // Once the control file is removed, a new search from Home lists the register and Next reads
    // it, with no further dialog added.
    std::remove(Control.c_str());
    Click(Main->HomeButton());
    EXPECT_EQ(Main->VisibleStep(), TStep::stConnectDevice);
    Click(Main->NextButton());
    ASSERT_EQ(Main->VisibleStep(), TStep::stSearchDevice);
    ASSERT_TRUE(WaitWithEvents([&] { return Page.DeviceList()->topLevelItemCount() == 1; }));
    Click(Main->NextButton());
    EXPECT_EQ(Main->VisibleStep(), TStep::stSelectWorkType);
    EXPECT_EQ(Dialogs.Shown.size(), 1u);
}
