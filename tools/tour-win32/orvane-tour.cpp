// orvane-tour.exe: drives orvane.exe's real windows (the wizard's Windows windows, in this
// process) along roads of the wizard against the test driver (Vantrel.KassorTest, registered by
// regsvr32), reads every page's controls back against the wizard's text catalogue, answers the
// real message boxes from outside as a user would, and saves a picture of every page and box
// with index.html listing them by road. Each road checks where it ends, as the Linux tour does.
//
// It expects a network of its own (scripts/test-windows.sh runs it in a network namespace): the
// registers' announcements go to the announcement port on the loopback. A register's USB network
// adapter is stood in for inside the process (TStandInAdapters), since Wine cannot list one, and
// the proxy service is one of the tour's own service manager (TTourServiceControl).
// Exit code 0 when every road ended as expected.
#include <winsock2.h>
#include <windows.h>

#include <commctrl.h>
#include <ws2tcpip.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "BoxWatcher.h"
#include "DeviceIdentity.h"
#include "TourRecorder.h"
#include "TourWindows.h"
#include "engine/AnnouncementPort.h"
#include "engine/NetworkAdapterHelper.h"
#include "engine/NetworkAdapterPlatform.h"
#include "engine/ServiceManager.h"
#include "engine/SetupWorkTask.h"
#include "engine/untDriver.h"
#include "flow/CheckProxyPresenter.h"
#include "flow/ConnectDevicePresenter.h"
#include "flow/DriverSession.h"
#include "flow/Step.h"
#include "flow/Texts.h"
#include "flow/WorkProgressPresenter.h"
#include "platform/ComInit.h"
#include "platform/WideText_win32.h"
#include "win32/ControlIds.h"
#include "win32/MainWindow.h"

namespace {

// Real-time limits; each only keeps a broken build from hanging the tour.
constexpr int ShowLimitMs = 10000;
// Limit for a page's work after a frame button (Press), and for the adapter road's address and
// restarted search.
constexpr int WorkLimitMs = 20000;
// How long FindAndPick waits for the search list to hold at least one register.
constexpr int FoundLimitMs = 30000;
// How long an empty search may take to end with its box; the adapter road doubles it to 120000 ms
// because two empty searches must end there, each followed by the adapter dialog.
constexpr int SearchEndLimitMs = 60000;
// Four minutes for a whole setup task to end, and for the stop road's wait until the task waits
// for the rebooted register.
constexpr int TaskLimitMs = 240000;
// Pumping before a picture so the page has repainted: the full 1500 ms after a search or a task
// starts, a third of it (500 ms) elsewhere.
constexpr int RunningPictureDelayMs = 1500;
// Period of TAnnouncements' timer; its first announcement goes out at once from the constructor,
// not after the first interval.
constexpr UINT AnnouncementIntervalMs = 500;

// Key under HKEY_LOCAL_MACHINE where SetDriverProgId writes the driver's ProgID before each window
// is made.
constexpr const wchar_t* DriverSettingsKey = L"SOFTWARE\\Vantrel\\KKT";
constexpr const wchar_t* DriverProgIdValue = L"DriverProgID";
// The registered test driver; AbsentDriverProgId is a ProgID the missing-driver road expects the
// wizard to find no driver for.
constexpr const char* TestDriverProgId = "Vantrel.KassorTest";
constexpr const char* AbsentDriverProgId = "Vantrel.KassorAbsent";
// Environment variables set in this process by TTestDriverSetting, one road each: the version one
// gets OldDriverVersion, the fail one FailingCommand, the offline and no-Wi-Fi ones "1".
constexpr const wchar_t* VersionVariable = L"VANTREL_TEST_DRIVER_VERSION";
constexpr const wchar_t* FailVariable = L"VANTREL_TEST_DRIVER_FAIL";
constexpr const wchar_t* OfflineVariable = L"VANTREL_TEST_DRIVER_OFFLINE";
constexpr const wchar_t* NoWifiVariable = L"VANTREL_TEST_DRIVER_NO_WIFI";
// One build below the gate the too-old road's title names, so the wizard must refuse it.
constexpr const wchar_t* OldDriverVersion = L"4.13.0.593";
// The fail setting's value; with it the failing road expects the progress page's info memo to read
// FailingText.
constexpr const wchar_t* FailingCommand = L"RebootKKT=14";
// Compared in ConfirmAndRun(false, ...) with the whole text of the progress page's info memo.
constexpr const char* FailingText = "Ошибка 14, Команда недопустима в этом режиме";
// Compared with the task state's Text() on a successful run; that text is asked of the flow, not
// read off the page.
constexpr const char* SucceededTaskText = "Настройка успешно завершена";

// The register's Ethernet address on the roads that set one up, and where it announces itself.
constexpr const char* EthernetAddress = "192.168.1.150";
// Also typed in as the Wi-Fi client's mask, and EthernetGateway as its gateway.
constexpr const char* EthernetMask = "255.255.255.0";
constexpr const char* EthernetGateway = "192.168.1.1";
// The address the announcements name; the loopback, since the tour runs in a network namespace of
// its own.
constexpr const char* RegisterAddress = "127.0.0.1";
// The register's Wi-Fi client address and the network it joins.
constexpr const char* WifiAddress = "192.168.1.160";
// Typed into the network page's name field and read back; the password is typed in but not read
// back.
constexpr const char* WifiNetwork = "Касса-12";
constexpr const char* WifiPassword = "kassa2024";
// What the adapter dialog is given as one's own parameters.
constexpr const char* OwnAdapterAddress = "192.168.137.5";
constexpr const char* OwnAdapterMask = "255.255.255.0";
// The port put into the announcement text, next to RegisterAddress.
constexpr std::uint16_t RegisterPort = 7778;

// The driver's ProgID setting of the installation, as the binding reads it.
void SetDriverProgId(const std::string& AProgId)
{
    // Registry strings here are wide, so the UTF-8 ProgID is converted first.
    const auto text = platform::Utf8ToWide(AProgId);
    // The byte count includes the terminating null: "Vantrel.KassorTest" has 18 characters, so (18
    // + 1) * 2 = 38 bytes. The value is overwritten at every road that opens a window.
    RegSetKeyValueW(HKEY_LOCAL_MACHINE, DriverSettingsKey, DriverProgIdValue, REG_SZ, text.c_str(),
                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// A setting of the test driver (TestDriverSettings.h) for the life of the guard.
class TTestDriverSetting {
public:
    // Only this process's environment changes; the guard keeps the pointer, and every use passes
    // one of the wide string constants above, which live for the whole program.
    TTestDriverSetting(const wchar_t* AName, const wchar_t* AValue) : FName(AName)
    {
        SetEnvironmentVariableW(AName, AValue);
    }
    // A null value deletes the variable, so later roads see it unset rather than set to an empty
    // string.
    ~TTestDriverSetting() { SetEnvironmentVariableW(FName, nullptr); }
    TTestDriverSetting(const TTestDriverSetting&) = delete;
    TTestDriverSetting& operator=(const TTestDriverSetting&) = delete;

private:
    const wchar_t* FName;
};

// Winsock for the process's lifetime; main makes one before the tour, so every TAnnouncements
// socket is made after WSAStartup.
class TWinsock {
public:
    // Asks for Winsock 2.2; FStarted records success so the destructor calls WSACleanup only to
    // balance a start that worked.
    TWinsock() { FStarted = WSAStartup(MAKEWORD(2, 2), &FData) == 0; }
    ~TWinsock()
    {
        if (FStarted)
            WSACleanup();
    }
    TWinsock(const TWinsock&) = delete;
    TWinsock& operator=(const TWinsock&) = delete;

private:
    WSADATA FData{};
    bool FStarted = false;
};

// The test driver's register announcing itself on the network, as a register does, from a timer
// of the main thread while the guard lives.
class TAnnouncements {
public:
    // A UDP socket made in the initializer list, before the text and target are filled in.
    TAnnouncements() : FSocket(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP))
    {
        // The same default identity of the dfW family that FindAndPick expects to see in the
        // search list's serial number column.
        const auto identity = kktemu::DefaultIdentity(kktemu::TDeviceFamily::dfW);
        FText = "SN:" + identity.SerialNumber + ";IP:" + RegisterAddress + "; port:" + std::to_string(RegisterPort);
        FTarget.sin_family = AF_INET;
        // htons puts the engine's announcement port into network byte order.
        FTarget.sin_port = htons(AnnouncementPort());
        inet_pton(AF_INET, "127.0.0.1", &FTarget.sin_addr);
        // Tick is a plain callback with no object, so it reaches the guard through Active; this
        // must be set before the timer starts, and only one guard can be live at a time.
        Active = this;
        // The first announcement goes out at once, so the search need not wait the first 500 ms.
        Send();
        // With no window the WM_TIMER messages go to this thread's queue, so Tick runs, and
        // announcements go out, only while the main thread dispatches messages.
        FTimer = SetTimer(nullptr, 0, AnnouncementIntervalMs, &TAnnouncements::Tick);
    }
    ~TAnnouncements()
    {
        // The timer is killed before Active is cleared, so Tick never reaches a guard being
        // destroyed.
        KillTimer(nullptr, FTimer);
        Active = nullptr;
        if (FSocket != INVALID_SOCKET)
            closesocket(FSocket);
    }
    TAnnouncements(const TAnnouncements&) = delete;
    TAnnouncements& operator=(const TAnnouncements&) = delete;

private:
    // Runs on the main thread when its WM_TIMER is dispatched; does nothing once Active is null.
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        if (Active)
            Active->Send();
    }
    // One datagram holding the whole text per call.
    void Send()
    {
        sendto(FSocket, FText.data(), static_cast<int>(FText.size()), 0, reinterpret_cast<const sockaddr*>(&FTarget),
               sizeof(FTarget));
    }

    // The live guard or null; set in the constructor and cleared in the destructor.
    static inline TAnnouncements* Active = nullptr;
    SOCKET FSocket;
    sockaddr_in FTarget{};
    std::string FText;
    UINT_PTR FTimer = 0;
};

// A list box's rows (LB_GETTEXT).
std::vector<std::string> ListBoxRows(HWND AList)
{
    // Rows in list order, each converted to UTF-8 so it can be compared with the catalogue's
    // texts.
    std::vector<std::string> rows;
    // LB_GETCOUNT returns LB_ERR, which is negative, on failure, so the loop then never runs.
    const auto count = SendMessageW(AList, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const auto length = SendMessageW(AList, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        // LB_ERR for a row that has gone stops the reading there and keeps the rows already read.
        if (length < 0)
            break;
        // One character more than the length, for the terminating null LB_GETTEXT writes.
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        SendMessageW(AList, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        // Drops that null again before the conversion.
        text.resize(static_cast<std::size_t>(length));
        rows.push_back(platform::WideToUtf8(text));
    }
    return rows;
}

// Selects a list box's row as a click does: the selection, then the notification to the parent.
void SelectListBoxRow(HWND AList, int ARow)
{
    // LB_SETCURSEL does not notify the parent as a click does, so the LBN_SELCHANGE that the page
    // reacts to is sent to it by hand.
    SendMessageW(AList, LB_SETCURSEL, static_cast<WPARAM>(ARow), 0);
    // The WM_COMMAND carries the list's control id and LBN_SELCHANGE in wParam and the list's
    // handle in lParam, as a real notification does.
    SendMessageW(GetParent(AList), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(AList), LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(AList));
}

// Selects a list view's row as a click does (the list view tells its parent itself).
void SelectListViewRow(HWND AList, int ARow)
{
    // Selected and focused together, as a click leaves a row; stateMask limits the change to those
    // two bits.
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    // The list view sends its own item-changed notification to the parent for this, so nothing
    // more is sent here.
    SendMessageW(AList, LVM_SETITEMSTATE, static_cast<WPARAM>(ARow), reinterpret_cast<LPARAM>(&item));
}

// Quotes a text for the log and captions: CR and LF become visible \r and \n, so "a\r\nb" prints
// on one line as "a\r\nb" in quotes; quotes inside are left alone.
std::string Quoted(const std::string& AText)
{
    std::string out = "\"";
    for (const char c : AText) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + "\"";
}

// The register's USB network adapter as Windows lists it. Wine's WMI counts no adapter as enabled
// and cannot give one an address, so the road with a register's adapter puts this one in the
// system's place: the search, the adapter dialog and the address it applies are the wizard's own.
// Asked from the wizard's task thread.
class TStandInAdapters final : public adapterplatform::IAdapterSystem {
public:
    // The two adapter descriptions the roads hand out; EnableStatic compares a configuration's
    // description with Name to tell the register's own adapter.
    static constexpr const char* RNDISName = "Remote NDIS based Internet Sharing Device";
    static constexpr const char* NCMName = "UsbNcm Host Device";

    // By default one RNDIS adapter and no second; the adapter road gives both names to bring up
    // the several-adapters warning.
    explicit TStandInAdapters(std::string AName = RNDISName, std::string ASecond = "")
        : Name(std::move(AName)), FSecond(std::move(ASecond))
    {
    }

    // Visits the register's adapter, then the second while it is still plugged in, each with its
    // second field true.
    void EnumAdapters(const std::function<void(const adapterplatform::TAdapter&)>& AVisit) override
    {
        AVisit({Name, true, {}});
        // Second is read under the mutex because DropSecond comes from the main thread while this
        // runs on the wizard's task thread.
        const auto second = Second();
        if (!second.empty())
            AVisit({second, true, {}});
    }
    std::vector<adapterplatform::TAdapterConfiguration> EnumConfigurations() override
    {
        // Configurations are numbered 1 for Name and 2 for the second adapter.
        std::vector<adapterplatform::TAdapterConfiguration> configurations{{Name, 1}};
        const auto second = Second();
        if (!second.empty())
            configurations.push_back({second, 2});
        return configurations;
    }
    // The second adapter is unplugged.
    void DropSecond()
    {
        // Called from the adapter dialog's answer on the main thread; the next enumeration on the
        // task thread lists only one adapter.
        const std::lock_guard lock(FMutex);
        FSecond.clear();
    }
    std::uint32_t EnableStatic(const adapterplatform::TAdapterConfiguration& AConfiguration,
                               const std::string& AIPAddress, const std::string& AMask) override
    {
        const std::lock_guard lock(FMutex);
        FAddress = AIPAddress + " / " + AMask;
        // Only an address given to the register's own adapter becomes a local address; one given
        // to the second adapter clears it.
        FLocal = AConfiguration.Description == Name ? AIPAddress : "";
        // Every request succeeds; nothing in the system changes.
        return AdapterSuccess;
    }
    std::vector<std::string> LocalAddresses() override
    {
        const std::lock_guard lock(FMutex);
        // Zero or one address: none until the register's adapter is given one.
        return FLocal.empty() ? std::vector<std::string>{} : std::vector<std::string>{FLocal};
    }
    // What the wizard gave the adapter, "address / mask"; empty before.
    std::string Given() const
    {
        // Read by the roads on the main thread, in PumpUntil predicates and checks.
        const std::lock_guard lock(FMutex);
        return FAddress;
    }

private:
    std::string Second() const
    {
        const std::lock_guard lock(FMutex);
        return FSecond;
    }

    // Const, so it is read without the lock.
    const std::string Name;
    // Mutable so that the const Given and Second can lock it.
    mutable std::mutex FMutex;
    std::string FSecond;
    std::string FAddress;
    std::string FLocal;
};

// The stand-in adapters for one road.
class TAdaptersInPlace {
public:
    explicit TAdaptersInPlace(adapterplatform::IAdapterSystem& AAdapters)
    {
        adapterplatform::SetAdapterSystem(&AAdapters);
    }
    // Null gives the engine back its own adapter system for the roads that follow.
    ~TAdaptersInPlace() { adapterplatform::SetAdapterSystem(nullptr); }
    TAdaptersInPlace(const TAdaptersInPlace&) = delete;
    TAdaptersInPlace& operator=(const TAdaptersInPlace&) = delete;
};

// The proxy service as the tour's service manager keeps it.
enum class TServiceCase { scNotInstalled, scStopped, scRunning, scDiesOnStart };

// A service manager of the tour's own for the proxy check page, as the Linux tour has: the
// service in each state a road needs. A started service stays start pending until the road lets
// it run, so that the page can be seen while it waits. Asked from the wizard's task thread.
class TTourServiceControl final : public IServiceControl {
public:
    // Registered on construction, and TTour holds one as a member, so this manager answers for the
    // whole tour.
    TTourServiceControl() { SetServiceControl(this); }
    ~TTourServiceControl() override { SetServiceControl(nullptr); }
    TTourServiceControl(const TTourServiceControl&) = delete;
    TTourServiceControl& operator=(const TTourServiceControl&) = delete;

    // Each road's proxy check starts with no start request made and the service not yet let run.
    void Set(TServiceCase ACase)
    {
        FCase = ACase;
        FPending = false;
        FLetRun = false;
    }
    // A start request was made and the service is start pending.
    bool Pending() const { return FPending; }
    // From now on a pending start is reported as running.
    void LetRun() { FLetRun = true; }

    // The service name is ignored. Trace of scStopped: before Start each query says stopped; after
    // Start they say start pending with checkpoints 1, 2, 3...; after LetRun, running with the
    // last checkpoint.
    std::optional<TServiceStatus> QueryStatus(const std::string&) override
    {
        TServiceStatus status;
        // Atomic load, because Set runs on the main thread while queries come from the wizard's
        // task thread.
        switch (FCase.load()) {
        case TServiceCase::scNotInstalled:
            return std::nullopt;
        case TServiceCase::scRunning:
            status.CurrentState = ServiceRunning;
            return status;
        // A service that dies on start is stopped whenever asked, though Start accepts the
        // request, so the page sees a start that did not take.
        case TServiceCase::scDiesOnStart:
            status.CurrentState = ServiceStopped;
            return status;
        case TServiceCase::scStopped:
            // Only the stopped case goes on to the start-pending logic below.
            break;
        }
        if (!FPending)
            status.CurrentState = ServiceStopped;
        else if (FLetRun) {
            // The manager's checkpoint stays where the start left it.
            status.CurrentState = ServiceRunning;
            status.CheckPoint = FCheckPoint;
        } else {
            status.CurrentState = ServiceStartPending;
            // Each query while pending advances the checkpoint, so a caller watching it sees the
            // start make progress.
            status.CheckPoint = ++FCheckPoint;
        }
        return status;
    }
    // Only a stopped service becomes pending; a running or dying one accepts the request
    // unchanged, and a missing one refuses it.
    bool Start(const std::string&) override
    {
        if (FCase == TServiceCase::scStopped)
            FPending = true;
        return FCase != TServiceCase::scNotInstalled;
    }
    // Accepted for every case but a service that is not installed.
    bool SetAutoStart(const std::string&) override { return FCase != TServiceCase::scNotInstalled; }

private:
    // All state is atomic for the two threads; the case starts as running until a road sets
    // another.
    std::atomic<TServiceCase> FCase{TServiceCase::scRunning};
    std::atomic<bool> FPending{false};
    std::atomic<bool> FLetRun{false};
    std::atomic<std::uint32_t> FCheckPoint{0};
};

// The tour's roads, run in the order main calls them on the main thread; the roads from Open to
// Close share one window and return it to the first page, and every failed Check adds to Failures.
class TTour {
public:
    explicit TTour(TTourRecorder& ARecorder) : FRecorder(ARecorder) {}

    // Failed checks so far, over all roads; main turns a non-zero count into exit code 1.
    int Failures() const { return FFailures; }

    // A window of its own, made against a ProgID with no driver and closed again at once.
    void DriverMissingRoad()
    {
        FRecorder.Road("The driver version gate: no driver installed");
        SetDriverProgId(AbsentDriverProgId);
        OpenWindow();
        // The expected notice is built from the catalogue with the minimum version, as the page
        // builds it.
        CheckDriverNotice(texts::DriverMissing(DriverVersionText(MinimumDriverVersion)));
        Picture("driver-missing", "Page 0: the driver is not installed; Next is disabled, a red notice says so");
        // The exit question is answered Yes at once; no No first on this road.
        CloseWindow(true);
    }

    // A window of its own with the test driver, which reports the old version while the guard
    // lives.
    void DriverTooOldRoad()
    {
        FRecorder.Road("The driver version gate: a driver older than 4.13.0.594");
        SetDriverProgId(TestDriverProgId);
        // The guard lives to the end of the road, past OpenWindow, so the driver made there reads
        // the old version; it is removed only after the window has closed.
        const TTestDriverSetting version(VersionVariable, OldDriverVersion);
        OpenWindow();
        CheckDriverNotice(texts::DriverTooOld(DriverVersionText(MinimumDriverVersion)));
        Picture("driver-too-old", "Page 0: the driver reports 4.13.0.593; Next is disabled, a red notice says so");
        CloseWindow(true);
    }

    // The window of the remaining roads: the test driver, recent enough.
    void Open()
    {
        FRecorder.Road("The first page with the test driver installed");
        SetDriverProgId(TestDriverProgId);
        OpenWindow();
        // Every road after this one starts from page 0 of this window.
        const auto page = Page(TStep::stConnectDevice);
        Check(TextOf(Control(page, ciLbl1)) == texts::ConnectInstructions, "page 0 shows the instructions");
        Check(!IsShown(Control(page, ciLblInfo)), "no driver notice with a recent driver");
        Check(IsWindowEnabled(Frame(ciBtnNext)) && !IsWindowEnabled(Frame(ciBtnPrev)),
              "Next is enabled and Back disabled on page 0");
        Check(TextOf(Frame(ciBtnNext)) == texts::NextButton && TextOf(Frame(ciBtnPrev)) == texts::BackButton,
              "the buttons read \"Далее >\" and \"< Назад\"");
        Picture("connect-device", "Page 0: connect the register; the driver check passed");
    }

    // Finds the register, chooses Ethernet and runs a static setup without the proxy; each helper
    // has already counted its failure when it returns false.
    void EthernetRoad()
    {
        FRecorder.Road("Ethernet with a static address");
        if (!FindAndPick())
            return;
        if (!ChooseWorkType(wtEthernet))
            return;
        if (!OnStep(TStep::stSetupEthernetParams, "the Ethernet page follows"))
            return;
        // Checked before typing, while the fields still hold what was read from the register.
        CheckAddressPage();
        Picture("ethernet-page", "Ethernet parameters as read from the register");
        TypeStaticAddress(EthernetAddress, EthernetMask, EthernetGateway);
        // A third of the delay so the typed fields repaint before the picture.
        PumpFor(RunningPictureDelayMs / 3);
        Picture("ethernet-static", "Ethernet: a static address typed in, no proxy");
        // TypeStaticAddress cleared the proxy box, so Next goes straight to the confirmation, with
        // no proxy check page.
        ConfirmAndRun(true, "");
    }

    void RNDISRoad()
    {
        FRecorder.Road("RNDIS with the proxy service installed but stopped (the road of a typical job)");
        // Declared before the guard, so the guard is destroyed first and takes the pointer out of
        // the engine.
        TStandInAdapters adapters(TStandInAdapters::RNDISName);
        const TAdaptersInPlace inPlace(adapters);
        // The chain stops at the first step that fails; that step has already counted its failure.
        if (!FindAndPick() || !ChooseWorkType(wtRNDIS) || !OnStep(TStep::stSetupRNDISParams, "the RNDIS page follows"))
            return;
        const auto page = Page(TStep::stSetupRNDISParams);
        Check(TextOf(Control(page, ciChkProxy)) == texts::UseProxy, "the proxy box reads " + Quoted(texts::UseProxy));
        Picture("rndis-page", "The RNDIS page: " + AddressesShown(page));
        SetProxyBox(page, true);
        // Taken from the page before going on, since the check at the road's end expects the
        // register's adapter to be given the page's gateway and mask.
        const auto wanted = IpAddressText(Control(page, ciIpGateway)) + " / " + IpAddressText(Control(page, ciIpMask));
        // Set before Next, because the proxy check page asks the service manager as soon as it
        // opens.
        FService.Set(TServiceCase::scStopped);
        const auto proxy = OpenProxyCheck();
        if (!proxy)
            return;
        // Waits until the page has asked the stopped service to start.
        Check(PumpUntil([&] { return FService.Pending(); }, ShowLimitMs), "the stopped service is asked to start");
        PumpFor(RunningPictureDelayMs / 3);
        CheckServiceLines(*proxy, texts::ServiceInstalled, texts::ServiceStarting);
        Picture("proxy-starting", "Proxy check: the service is installed but was stopped; " +
                                      Quoted(texts::ServiceStarting) + " while it is start pending");
        // Lets the pending start end, and then the page's work ends.
        FService.LetRun();
        Check(PumpUntil([this] { return !FWindow->Flow().Busy(); }, ShowLimitMs), "the start ends");
        PumpFor(RunningPictureDelayMs / 3);
        CheckServiceLines(*proxy, texts::ServiceInstalled, texts::ServiceRunning);
        Picture("proxy-started", "Proxy check after the start: " + Quoted(texts::ServiceInstalled) + ", " +
                                     Quoted(texts::ServiceRunning));
        ConfirmAndRun(true, "");
        Check(adapters.Given() == wanted,
              "the register's adapter is given the page's gateway and mask, " + wanted + " (" + adapters.Given() + ")");
    }

    void NCMRoad()
    {
        FRecorder.Road("NCM with the proxy service not installed");
        // One NCM adapter, placed for this road only.
        TStandInAdapters adapters(TStandInAdapters::NCMName);
        const TAdaptersInPlace inPlace(adapters);
        if (!FindAndPick() || !ChooseWorkType(wtNCM) || !OnStep(TStep::stSetupNCMParams, "the NCM page follows"))
            return;
        const auto page = Page(TStep::stSetupNCMParams);
        Picture("ncm-page", "The NCM page: " + AddressesShown(page));
        SetProxyBox(page, true);
        // The manager reports no service at all.
        FService.Set(TServiceCase::scNotInstalled);
        const auto proxy = OpenProxyCheck();
        if (!proxy)
            return;
        Check(PumpUntil([this] { return !FWindow->Flow().Busy(); }, ShowLimitMs), "the service check ends");
        PumpFor(RunningPictureDelayMs / 3);
        CheckServiceLines(*proxy, texts::ServiceNotInstalled, texts::ServiceNotRunning);
        // With the service missing the page still enables Next, so the setup can go on without the
        // proxy.
        Check(IsShown(Control(*proxy, ciLblRecomendation)) &&
                  TextOf(Control(*proxy, ciLblRecomendation)) == texts::ServiceInstallAdvice &&
                  IsWindowEnabled(Frame(ciBtnNext)),
              "the page gives the advice " + Quoted(texts::ServiceInstallAdvice) + " and lets the engineer go on");
        Picture("proxy-not-installed",
                "Proxy check: the service is not installed: both lines in red and the advice to install it");
        ConfirmAndRun(true, "");
    }

    // The no-Wi-Fi attempt runs first, then a real Wi-Fi client setup with the proxy running.
    void WifiRoad()
    {
        FRecorder.Road("Wi-Fi: a register without its module, then a client with a static address and the proxy "
                       "running");
        {
            // The block's end removes the setting, so the second attempt meets a register with its
            // module.
            const TTestDriverSetting noWifi(NoWifiVariable, L"1");
            const auto boxesBefore = FSeenBoxes.size();
            // A picture name of its own, so the refused attempt's work type picture is not named
            // like the second attempt's.
            if (!FindAndPick() || !ChooseWorkType(wtWifi, "work-type-w"))
                return;
            // Exactly one new box since the search began, and it carries the no-module text.
            const bool said = FSeenBoxes.size() == boxesBefore + 1 && FSeenBoxes.back().Text == texts::NoWifiModule;
            Check(said, "the error box says " + Quoted(texts::NoWifiModule) +
                            (said ? ", titled " + Quoted(FSeenBoxes.back().Title) : std::string()));
            Check(FWindow->Flow().VisibleStep() == TStep::stSelectWorkType, "the work type page stays");
            // Home, back to the first page before searching again.
            Press(ciBtnHome);
        }
        if (!FindAndPick() || !ChooseWorkType(wtWifi) ||
            !OnStep(TStep::stSelectWifiMode, "the Wi-Fi mode page follows"))
            return;
        const auto mode = Page(TStep::stSelectWifiMode);
        Check(TextOf(Control(mode, ciLblInfo)) == texts::ChooseWifiMode,
              "the page asks " + Quoted(texts::ChooseWifiMode));
        const auto modes = Control(mode, ciListBox);
        const auto rows = ListBoxRows(modes);
        // The last row with the power-saving mode's title wins; -1 if none has it.
        int wanted = -1;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == texts::WifiModeTitle(WiFiModePowerSaving))
                wanted = static_cast<int>(i);
        // LB_GETCURSEL gives LB_ERR, a negative value, when nothing is selected, and the caption
        // then quotes an empty text.
        const auto current = SendMessageW(modes, LB_GETCURSEL, 0, 0);
        Picture("wifi-mode", "The Wi-Fi mode page: the register's current mode selected (" +
                                 Quoted(current >= 0 && static_cast<std::size_t>(current) < rows.size()
                                            ? rows[static_cast<std::size_t>(current)]
                                            : std::string()) +
                                 ")");
        if (!Check(wanted >= 0, "the mode list offers " + Quoted(texts::WifiModeTitle(WiFiModePowerSaving))))
            return;
        SelectListBoxRow(modes, wanted);
        Press(ciBtnNext);
        if (!OnStep(TStep::stSetupWifiParams, "the Wi-Fi parameters page follows a client mode"))
            return;
        const auto page = Page(TStep::stSetupWifiParams);
        Picture("wifi-params", "The Wi-Fi client's addresses as read from the register: " + AddressesShown(page));
        // The static choice enables the address fields that are typed into next.
        Click(Control(page, ciRbStaticIP));
        SetIpAddress(Control(page, ciIpStatic), WifiAddress);
        SetIpAddress(Control(page, ciIpMask), EthernetMask);
        SetIpAddress(Control(page, ciIpGateway), EthernetGateway);
        SetProxyBox(page, true);
        Check(IpAddressText(Control(page, ciIpStatic)) == WifiAddress, "the address field reads back what was typed");
        PumpFor(RunningPictureDelayMs / 3);
        Picture("wifi-params-static",
                "Wi-Fi client: a static address typed in, proxy box ticked: " + AddressesShown(page));
        // A running service needs no start; the check after the page's work expects Pending to
        // stay false.
        FService.Set(TServiceCase::scRunning);
        const auto proxy = OpenProxyCheck();
        if (!proxy)
            return;
        Check(PumpUntil([this] { return !FWindow->Flow().Busy(); }, ShowLimitMs), "the service check ends");
        PumpFor(RunningPictureDelayMs / 3);
        CheckServiceLines(*proxy, texts::ServiceInstalled, texts::ServiceRunning);
        Check(!FService.Pending(), "the running service is reported at once, without a start");
        Picture("proxy-running", "Proxy check: the service is installed and running: both lines in green at once");
        // Press waits for the page's work, so the network page can be checked at once.
        Press(ciBtnNext);
        if (!OnStep(TStep::stSetupWifiPoint, "the Wi-Fi network page follows the proxy check"))
            return;
        const auto point = Page(TStep::stSetupWifiPoint);
        Check(TextOf(Control(point, ciLbl1)) == texts::PointNameLabel &&
                  TextOf(Control(point, ciLbl2)) == texts::PointPasswordLabel &&
                  TextOf(Control(point, ciLbl5)) == texts::EnterSettingsHint,
              "the page reads " + Quoted(texts::PointNameLabel) + ", " + Quoted(texts::PointPasswordLabel) + " and " +
                  Quoted(texts::EnterSettingsHint));
        Picture("wifi-point", "The Wi-Fi network page as read from the register: name " +
                                  Quoted(TextOf(Control(point, ciEdtPointName))));
        // Typed by setting the edits' texts directly.
        SetWindowTextW(Control(point, ciEdtPointName), platform::Utf8ToWide(WifiNetwork).c_str());
        SetWindowTextW(Control(point, ciEdtPointPassword), platform::Utf8ToWide(WifiPassword).c_str());
        Check(TextOf(Control(point, ciEdtPointName)) == WifiNetwork, "the network's name is typed in");
        PumpFor(RunningPictureDelayMs / 3);
        Picture("wifi-point-typed", std::string("The Wi-Fi network page: the network \"") + WifiNetwork +
                                        "\" and its password typed in (the password is hidden)");
        ConfirmAndRun(true, "");
    }

    // A run whose proxy service dies as it starts and whose task fails with the driver's error
    // text.
    void FailingRoad()
    {
        FRecorder.Road("A failing run: the proxy service dies as it starts, and the register refuses to reboot");
        // Lives for the whole road, so the driver meets the failing command during the run in
        // ConfirmAndRun.
        const TTestDriverSetting failing(FailVariable, FailingCommand);
        if (!FindAndPick())
            return;
        if (!ChooseWorkType(wtEthernet))
            return;
        if (!OnStep(TStep::stSetupEthernetParams, "the Ethernet page follows"))
            return;
        TypeStaticAddress(EthernetAddress, EthernetMask, EthernetGateway);
        // TypeStaticAddress cleared the box, so it is ticked again here to reach the proxy check.
        SetProxyBox(Page(TStep::stSetupEthernetParams), true);
        // Start is accepted but the service stays stopped, so the page reports ServiceStartFailed.
        FService.Set(TServiceCase::scDiesOnStart);
        const auto proxy = OpenProxyCheck();
        if (!proxy)
            return;
        Check(PumpUntil([this] { return !FWindow->Flow().Busy(); }, ShowLimitMs), "the service check ends");
        PumpFor(RunningPictureDelayMs / 3);
        CheckServiceLines(*proxy, texts::ServiceInstalled, texts::ServiceStartFailed);
        Picture("proxy-start-failed", "Proxy check: the service is installed, but stopped again as it started: the "
                                      "second line in red");
        // Expects failure and the driver's error text in the info memo.
        ConfirmAndRun(false, FailingText);
    }

    // Stops a run halfway and declines the exit, so it drives the progress page itself instead of
    // ConfirmAndRun.
    void StopRoad()
    {
        FRecorder.Road("A run stopped with \"Прервать\", then \"Выход\" declined");
        if (!FindAndPick() || !ChooseWorkType(wtEthernet) ||
            !OnStep(TStep::stSetupEthernetParams, "the Ethernet page follows"))
            return;
        TypeStaticAddress(EthernetAddress, EthernetMask, EthernetGateway);
        // The proxy box is clear after TypeStaticAddress, so Next leads to the confirmation box,
        // answered OK by Answer.
        const auto boxesBefore = FSeenBoxes.size();
        Press(ciBtnNext);
        Check(FSeenBoxes.size() > boxesBefore && FSeenBoxes.back().Text == texts::ConfirmSettings,
              "the settings are confirmed first: " + Quoted(texts::ConfirmSettings));
        if (!OnStep(TStep::stWorkProgress, "the progress page follows the confirmation"))
            return;
        const auto page = Page(TStep::stWorkProgress);
        const auto stop = Control(page, ciBtnStop);
        // The register reboots and the task waits for it: long enough to be stopped.
        Check(PumpUntil([&] { return TextOf(Control(page, ciEdtStatus)) == "Ожидание устройства"; }, TaskLimitMs),
              "the task waits for the register after its reboot");
        PumpFor(RunningPictureDelayMs / 3);
        Check(TextOf(stop) == texts::StopButton && IsWindowEnabled(stop) && !IsWindowEnabled(Frame(ciBtnNext)),
              Quoted(texts::StopButton) + " is enabled, the navigation disabled");
        Picture("progress-waiting", "The setup task runs: " + Quoted(TextOf(Control(page, ciEdtStatus))) +
                                        ", \"Прервать\" enabled, the navigation disabled");
        // Click, not Press: Press would wait for the page's work, and the work here is the task
        // being stopped.
        Click(stop);
        // The Next button taking the new-device caption marks the task's end.
        const bool ended = PumpUntil([&] { return TextOf(Frame(ciBtnNext)) == texts::NewDeviceButton; }, ShowLimitMs);
        PumpFor(RunningPictureDelayMs / 3);
        // The task's state is read from the flow's progress presenter, not the page.
        const auto& state = FWindow->Flow().PresenterAs<TWorkProgressPresenter>(TStep::stWorkProgress).Task().State();
        Check(ended && state.Completed() && !state.Succeeded() &&
                  TextOf(Control(page, ciLblResult)) == texts::ResultFailed,
              "\"Прервать\" ends the task as failed (" + Quoted(TextOf(Control(page, ciLblResult))) + " " +
                  Quoted(TextOf(Control(page, ciMemInfo))) + ")");
        Picture("progress-stopped", "Stopped with \"Прервать\": " + Quoted(TextOf(Control(page, ciLblResult))) + " " +
                                        Quoted(TextOf(Control(page, ciMemInfo))));
        // No only for the exit question that Back, now the exit button, brings; Yes is restored at
        // once, so later exit questions close the window.
        FExitAnswer = IDNO;
        const auto boxesBeforeExit = FSeenBoxes.size();
        Press(ciBtnPrev);
        FExitAnswer = IDYES;
        Check(FSeenBoxes.size() > boxesBeforeExit && FSeenBoxes.back().Text == texts::ExitQuestion,
              "\"Выход\" asks " + Quoted(texts::ExitQuestion));
        Check(FWindow->Alive() && FWindow->Flow().VisibleStep() == TStep::stWorkProgress &&
                  TextOf(Frame(ciBtnPrev)) == texts::ExitButton,
              "declining the exit question leaves the window on the progress page with both final buttons");
        // Next, now the new-device button, returns to the first page.
        Press(ciBtnNext);
        Check(FWindow->Flow().VisibleStep() == TStep::stConnectDevice,
              "\"Настроить новую ККТ\" returns to the first page");
    }

    void EmptySearchRoad()
    {
        FRecorder.Road("Nothing answers and no register adapter is present");
        const TTestDriverSetting offline(OfflineVariable, L"1");
        const auto boxesBefore = FSeenBoxes.size();
        // Nothing on success; on failure the road stops, its failure already counted.
        const auto status = StartSearch("search-empty", "The search runs and finds nothing");
        if (!status)
            return;
        // Any new box ends the wait, up to 60 s; the next check says which box it must be.
        const bool ended = PumpUntil([&] { return FSeenBoxes.size() > boxesBefore; }, SearchEndLimitMs);
        if (!Check(ended, "the search ends empty with a box"))
            return;
        Check(FSeenBoxes.back().Text == texts::NoDeviceFound && FSeenBoxes.back().Title == texts::ApplicationTitle,
              "the plain box says " + Quoted(texts::NoDeviceFound));
        PumpFor(RunningPictureDelayMs / 3);
        Check(TextOf(*status) == texts::SearchFinished, "the search page says " + Quoted(texts::SearchFinished));
        Picture("search-finished", "The search ended empty");
        // Home leaves the search page for the first page.
        Press(ciBtnHome);
        Check(FWindow->Flow().VisibleStep() == TStep::stConnectDevice, "Home returns to the first page");
    }

    void AdapterRoad()
    {
        FRecorder.Road("Nothing answers, but register adapters are present: two at first (the warning), then one");
        const TTestDriverSetting offline(OfflineVariable, L"1");
        TStandInAdapters adapters(TStandInAdapters::RNDISName, TStandInAdapters::NCMName);
        const TAdaptersInPlace inPlace(adapters);
        // Lets AnswerAdapterDialog drop the second adapter; it is set only while this road's
        // dialogs come.
        FAdapters = &adapters;
        const int dialogsBefore = FAdapterDialogs;
        const auto boxesBefore = FSeenBoxes.size();
        const auto status = StartSearch("search-empty-adapter", "The search runs and finds nothing");
        const bool offered =
            status && PumpUntil([&] { return FAdapterDialogs >= dialogsBefore + 2; }, 2 * SearchEndLimitMs);
        // Cleared before the adapters and their guard go out of scope at the road's end.
        FAdapters = nullptr;
        // The first box after the search began, not the last, must be the warning.
        Check(FSeenBoxes.size() > boxesBefore && FSeenBoxes[boxesBefore].Text == texts::SeveralAdapters,
              "two adapters present: the warning " + Quoted(texts::SeveralAdapters) + " comes first");
        if (!Check(offered, "the adapter dialog follows each empty search"))
            return;
        const std::string wanted = std::string(OwnAdapterAddress) + " / " + OwnAdapterMask;
        Check(PumpUntil([&] { return adapters.Given() == wanted; }, WorkLimitMs),
              "the adapter is given the address typed in (" + adapters.Given() + ")");
        // The status line returns to the running text once the address is applied.
        Check(PumpUntil([&] { return TextOf(*status) == texts::SearchRunning; }, WorkLimitMs),
              "the search starts again once the adapter has its address");
        Picture("search-again", "The adapter has " + adapters.Given() + " from the dialog; the search runs again");
        Press(ciBtnHome);
        Check(FWindow->Flow().VisibleStep() == TStep::stConnectDevice, "Home returns to the first page");
    }

    void Close()
    {
        FRecorder.Road("Closing the wizard");
        // False: the exit question is first answered No and the window must stay, then Yes.
        CloseWindow(false);
    }

private:
    // What an address page shows, for a caption.
    static std::string AddressesShown(HWND APage)
    {
        std::string text;
        const auto staticButton = Control(APage, ciRbStaticIP);
        if (staticButton && IsShown(staticButton))
            text = IsChecked(staticButton) ? "static, " : "DHCP, ";
        const auto proxy = Control(APage, ciChkProxy);
        text += "address " + IpAddressText(Control(APage, ciIpStatic)) + ", mask " +
                IpAddressText(Control(APage, ciIpMask)) + ", gateway " + IpAddressText(Control(APage, ciIpGateway)) +
                ", proxy box " + (IsChecked(proxy) ? "ticked" : "clear");
        // A disabled box is noted as fixed.
        if (!IsWindowEnabled(proxy))
            text += " and fixed";
        return text;
    }

    // Clicks only when the state differs and the box is enabled; a disabled box in the other state
    // fails the check.
    void SetProxyBox(HWND APage, bool ATicked)
    {
        const auto box = Control(APage, ciChkProxy);
        if (IsChecked(box) != ATicked && IsWindowEnabled(box))
            Click(box);
        Check(IsChecked(box) == ATicked, std::string("the proxy box is ") + (ATicked ? "ticked" : "clear"));
    }

    // Next on an address page with the proxy box ticked: the proxy check page, while it asks the
    // service manager.
    std::optional<HWND> OpenProxyCheck()
    {
        // Click, not Press, so the page is reached while it still asks the service manager and can
        // be pictured then.
        Click(Frame(ciBtnNext));
        if (!OnStep(TStep::stCheckProxy, "the proxy check page follows"))
            return std::nullopt;
        // Back is disabled while the page checks the service.
        Check(!IsWindowEnabled(Frame(ciBtnPrev)), "Back is disabled on the proxy check page");
        return Page(TStep::stCheckProxy);
    }

    // Both service lines at once, quoting what the page shows in the message on failure.
    void CheckServiceLines(HWND APage, const char* AInstalled, const char* AStarted)
    {
        const auto installed = TextOf(Control(APage, ciLblServiceInstalled));
        const auto started = TextOf(Control(APage, ciLblServiceStarted));
        Check(installed == AInstalled && started == AStarted, "the page says " + Quoted(AInstalled) + " and " +
                                                                  Quoted(AStarted) + " (" + Quoted(installed) + ", " +
                                                                  Quoted(started) + ")");
    }

    // From the first page to a running search; the search page's status line, or nothing.
    std::optional<HWND> StartSearch(const char* APicture, const char* ACaption)
    {
        // Press waits for the first page's work before the step is checked.
        Press(ciBtnNext);
        if (!OnStep(TStep::stSearchDevice, "the search page follows the first page"))
            return std::nullopt;
        const auto status = Control(Page(TStep::stSearchDevice), ciLblStatus);
        // The full delay, so the search has started and repainted before the picture.
        PumpFor(RunningPictureDelayMs);
        Check(TextOf(status) == texts::SearchRunning, "the search page says " + Quoted(texts::SearchRunning));
        Picture(APicture, ACaption);
        return status;
    }

    void OpenWindow()
    {
        // A new driver session for every window, so a road's driver settings take effect at the
        // next window.
        FDriver = std::make_unique<TDriverSession>();
        // The same message box helper is given to every window the tour makes.
        FWindow = std::make_unique<TMainWindow>(FDriver->Session(), FProductBoxes);
        // The system's last error is added to the message so a failed creation says why.
        Check(FWindow->Handle() != nullptr,
              "the main window is made (" + platform::SystemErrorText(GetLastError()) + ")");
        // Made after the window, for its handle; every box or dialog it finds goes to Answer.
        FWatcher = std::make_unique<TBoxWatcher>(FWindow->Handle(), [this](HWND AWindow) { Answer(AWindow); });
        FWindow->Show();
        Check(PumpUntil([this] { return FWindow->Flow().VisibleStep() == TStep::stConnectDevice; }, ShowLimitMs),
              "the first page is shown");
        // A third of the delay, so the first page has painted before any picture.
        PumpFor(RunningPictureDelayMs / 3);
    }

    // Asks to close; the exit question is answered No first when AAtOnce is false (the window
    // stays), then Yes. The driver goes with the window, so that the next one makes it anew.
    void CloseWindow(bool AAtOnce)
    {
        // When not at once, No first, and the window must still be there and visible.
        if (!AAtOnce) {
            FExitAnswer = IDNO;
            SendMessageW(FWindow->Handle(), WM_CLOSE, 0, 0);
            Check(FWindow->Alive() && IsWindowVisible(FWindow->Handle()), "No to the exit question keeps the window");
        }
        FExitAnswer = IDYES;
        SendMessageW(FWindow->Handle(), WM_CLOSE, 0, 0);
        // The result is checked on the next line rather than here.
        PumpUntil([this] { return !FWindow->Alive(); }, ShowLimitMs);
        Check(!FWindow->Alive(), "Yes to the exit question closes the window");
        // The watcher goes first and the driver last, as the window was made from the driver's
        // session.
        FWatcher.reset();
        FWindow.reset();
        FDriver.reset();
    }

    // The product's boxes and dialogs, answered as a user would, each pictured first.
    void Answer(HWND AWindow)
    {
        // Anything the watcher reports that is not a message box is taken to be the adapter
        // dialog.
        if (!TBoxWatcher::IsMessageBox(AWindow)) {
            AnswerAdapterDialog(AWindow);
            return;
        }
        const auto box = TBoxWatcher::ReadBox(AWindow);
        // Every box is logged, quoted so a multi-line text stays on one line.
        std::printf("  box %s: %s\n", Quoted(box.Title).c_str(), Quoted(box.Text).c_str());
        // Recorded before it is answered, so the roads can compare its text right after their
        // press.
        FSeenBoxes.push_back(box);
        if (box.Text == texts::ExitQuestion) {
            FRecorder.Picture(AWindow, "exit-question",
                              std::string("The exit question, answered ") + (FExitAnswer == IDYES ? "Yes" : "No"));
            Check(box.Title == texts::ApplicationTitle,
                  "the exit question is titled " + Quoted(texts::ApplicationTitle));
            // No or Yes, whichever the road set before its press.
            TBoxWatcher::Press(AWindow, FExitAnswer);
        } else if (box.Text == texts::ConfirmSettings) {
            FRecorder.Picture(AWindow, "question", "The confirmation before the settings are written, answered OK");
            Check(box.Title == texts::AttentionTitle, "the confirmation is titled " + Quoted(texts::AttentionTitle));
            TBoxWatcher::Press(AWindow, IDOK);
        } else if (box.Text == texts::SeveralAdapters) {
            FRecorder.Picture(AWindow, "adapter-warning",
                              "Two register adapters present: the warning box before the adapter dialog");
            Check(box.Title == texts::AttentionTitle, "the warning is titled " + Quoted(texts::AttentionTitle));
            TBoxWatcher::Press(AWindow, IDOK);
        } else if (box.Text == texts::NoWifiModule) {
            FRecorder.Picture(AWindow, "error-no-wifi", "This register has no Wi-Fi module: the error box");
            TBoxWatcher::Press(AWindow, IDOK);
        } else {
            FRecorder.Picture(AWindow, "box", "A box: " + box.Text);
            // A box with no OK button is answered with Cancel.
            if (!TBoxWatcher::Press(AWindow, IDOK))
                TBoxWatcher::Press(AWindow, IDCANCEL);
        }
    }

    // FAdapterDialogs counts every dialog of the run. With FAdapters set, an odd count applies the
    // proposal and drops the second adapter; any other dialog is answered with an own address, so
    // the adapter road's first dialog takes the default and its second the own address.
    void AnswerAdapterDialog(HWND ADialog)
    {
        ++FAdapterDialogs;
        if (FAdapters && FAdapterDialogs % 2 == 1) {
            const auto choice = TextOf(Control(ADialog, ciRbDefault));
            FRecorder.Picture(ADialog, "adapter-dialog-default",
                              "The adapter dialog: " + Quoted(choice) + "; applied as proposed");
            Check(TextOf(Control(ADialog, ciLblStatus)) == texts::AdapterFound,
                  "the adapter dialog says " + Quoted(texts::AdapterFound));
            // From here on only one adapter is left.
            FAdapters->DropSecond();
            Click(Control(ADialog, ciBtnApply));
            return;
        }
        FRecorder.Picture(ADialog, "adapter-dialog-again",
                          "The search ended empty again: the dialog proposes the next free address");
        Check(TextOf(Control(ADialog, ciLblStatus)) == texts::AdapterFound,
              "the adapter dialog says " + Quoted(texts::AdapterFound));
        // The proposal is the first free address of the adapter's network, whatever that is here.
        const auto choice = TextOf(Control(ADialog, ciRbDefault));
        // The catalogue's choice with an empty address gives the text around the address; the
        // check drops its last character and needs the choice to be longer, to begin with the rest
        // and to end with ')'.
        const auto frame = texts::AdapterDefaultChoice("");
        const auto opening = frame.substr(0, frame.size() - 1);
        Check(choice.size() > frame.size() && choice.compare(0, opening.size(), opening) == 0 && choice.back() == ')',
              "the adapter dialog proposes an address: " + Quoted(choice));
        Check(TextOf(Control(ADialog, ciRbCustom)) == texts::AdapterCustomChoice,
              "the adapter dialog offers " + Quoted(texts::AdapterCustomChoice));
        Check(TextOf(Control(ADialog, ciBtnApply)) == texts::AdapterApplyButton,
              "the adapter dialog's button reads " + Quoted(texts::AdapterApplyButton));
        // Opening with the proposal chosen, the own fields are disabled until the custom choice is
        // clicked.
        Check(IsChecked(Control(ADialog, ciRbDefault)) && !IsWindowEnabled(Control(ADialog, ciIpStatic)),
              "the proposal is chosen and the own fields wait");
        // Clicking the custom choice enables the own fields typed into next.
        Click(Control(ADialog, ciRbCustom));
        Check(IsWindowEnabled(Control(ADialog, ciIpStatic)) && IsWindowEnabled(Control(ADialog, ciIpMask)),
              "the own parameters can be typed in");
        SetIpAddress(Control(ADialog, ciIpStatic), OwnAdapterAddress);
        SetIpAddress(Control(ADialog, ciIpMask), OwnAdapterMask);
        FRecorder.Picture(ADialog, "adapter-dialog-own", "The adapter dialog: an address of one's own typed in");
        Click(Control(ADialog, ciBtnApply));
    }

    // Search, find and pick the register, then Next to the work type page; false when any step
    // fails.
    bool FindAndPick()
    {
        // The register announces itself only for the length of this function: while the search
        // runs and the register is picked.
        const TAnnouncements announcements;
        Press(ciBtnNext);
        if (!OnStep(TStep::stSearchDevice, "the search page follows the first page"))
            return false;
        const auto page = Page(TStep::stSearchDevice);
        const auto list = Control(page, ciLvDevices);
        PumpFor(RunningPictureDelayMs / 3);
        Check(TextOf(Control(page, ciLblStatus)) == texts::SearchRunning,
              "the search page says " + Quoted(texts::SearchRunning));
        Picture("search-running", "The search runs");
        // At least one row in the list within 30 s.
        if (!Check(PumpUntil([&] { return ListViewRows(list) >= 1; }, FoundLimitMs), "the register is found"))
            return false;
        // Every found row is logged with its first three columns.
        for (int row = 0; row < ListViewRows(list); ++row)
            std::printf("  found: %s | %s | %s\n", ListViewText(list, row, 0).c_str(),
                        ListViewText(list, row, 1).c_str(), ListViewText(list, row, 2).c_str());
        const auto serial = kktemu::DefaultIdentity(kktemu::TDeviceFamily::dfW).SerialNumber;
        // The first row's second column must carry the serial number the announcements send.
        Check(ListViewText(list, 0, 1) == serial, "the found register's serial number is " + serial);
        // The page selects a register found on a serial line itself; one found on the network is
        // clicked, as a user would.
        const bool selectedByPage = ListViewSelectedRow(list) >= 0;
        // Selected by hand only when the page has selected no row itself.
        if (!selectedByPage)
            SelectListViewRow(list, 0);
        Check(ListViewSelectedRow(list) >= 0, "a found register is selected");
        PumpFor(RunningPictureDelayMs / 3);
        // The selected row's third column goes into the caption.
        Picture("search-found", "The register found (" + ListViewText(list, ListViewSelectedRow(list), 2) + ") and " +
                                    (selectedByPage ? "selected by the page" : "clicked"));
        Press(ciBtnNext);
        // Next reads the register's identity; the work type page must follow.
        return OnStep(TStep::stSelectWorkType, "the identity was read and the work type page follows");
    }

    // Picks the work type on its page and presses Next; true once Next is pressed, whatever page
    // follows, which the caller checks.
    bool ChooseWorkType(TWorkType AType, const std::string& APicture = "")
    {
        const auto page = Page(TStep::stSelectWorkType);
        Check(!TextOf(Control(page, ciLblDevice)).empty() && !TextOf(Control(page, ciLblFirmware)).empty(),
              "the work type page names the register and its firmware");
        const auto list = Control(page, ciListBox);
        const auto rows = ListBoxRows(list);
        // The last row with the type's title wins; -1 if none.
        int wanted = -1;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == WorkTypeTitle(AType))
                wanted = static_cast<int>(i);
        if (!Check(wanted >= 0, std::string("the work type list offers ") + WorkTypeTitle(AType)))
            return false;
        SelectListBoxRow(list, wanted);
        // Picture named "work-type-" plus the type's title unless the caller gives a name.
        Picture(APicture.empty() ? std::string("work-type-") + WorkTypeTitle(AType) : APicture,
                std::string("Work type: ") + WorkTypeTitle(AType) + " chosen");
        Press(ciBtnNext);
        return true;
    }

    // The Ethernet page's texts, and each of its three address fields holding a non-empty value
    // read from the register and showing the same text.
    void CheckAddressPage()
    {
        const auto page = Page(TStep::stSetupEthernetParams);
        Check(TextOf(Control(page, ciRbDynamicIP)) == texts::DynamicAddress &&
                  TextOf(Control(page, ciRbStaticIP)) == texts::StaticAddress,
              "the address page offers " + Quoted(texts::DynamicAddress) + " and " + Quoted(texts::StaticAddress));
        Check(TextOf(Control(page, ciChkProxy)) == texts::UseProxy, "the proxy box reads " + Quoted(texts::UseProxy));
        Check(TextOf(Control(page, ciBtnDefault)) == texts::DefaultsButton,
              "the defaults button reads " + Quoted(texts::DefaultsButton));
        for (const int field : {ciIpStatic, ciIpMask, ciIpGateway}) {
            const auto control = Control(page, field);
            Check(!IpAddressText(control).empty() && IpAddressShown(control) == IpAddressText(control),
                  "an address field shows what it holds, read from the register (" + Quoted(IpAddressShown(control)) +
                      " / " + Quoted(IpAddressText(control)) + ")");
        }
    }

    // Switches to a static address and types in all three fields, then clears the proxy box; roads
    // that want the proxy tick it again after this.
    void TypeStaticAddress(const char* AAddress, const char* AMask, const char* AGateway)
    {
        const auto page = Page(TStep::stSetupEthernetParams);
        // The static choice enables the address fields.
        Click(Control(page, ciRbStaticIP));
        Check(IsChecked(Control(page, ciRbStaticIP)) && IsWindowEnabled(Control(page, ciIpStatic)),
              "a static address can be typed in");
        SetIpAddress(Control(page, ciIpStatic), AAddress);
        SetIpAddress(Control(page, ciIpMask), AMask);
        SetIpAddress(Control(page, ciIpGateway), AGateway);
        if (IsChecked(Control(page, ciChkProxy)))
            Click(Control(page, ciChkProxy));
        Check(IpAddressText(Control(page, ciIpStatic)) == AAddress && IpAddressText(Control(page, ciIpMask)) == AMask &&
                  IpAddressText(Control(page, ciIpGateway)) == AGateway,
              "the address fields read back what was typed");
        Check(IpAddressShown(Control(page, ciIpStatic)) == AAddress,
              "the address field shows what was typed (" + Quoted(IpAddressShown(Control(page, ciIpStatic))) + ")");
    }

    // Next on the address page: the confirmation (answered OK), then the progress page to its end.
    void ConfirmAndRun(bool ASucceed, const std::string& AFailure)
    {
        // Counted before Next, so the confirmation box must be a new one.
        const auto boxesBefore = FSeenBoxes.size();
        Press(ciBtnNext);
        Check(FSeenBoxes.size() > boxesBefore && FSeenBoxes.back().Text == texts::ConfirmSettings,
              "the settings are confirmed first: " + Quoted(texts::ConfirmSettings));
        if (!OnStep(TStep::stWorkProgress, "the progress page follows the confirmation"))
            return;
        const auto page = Page(TStep::stWorkProgress);
        // All three frame buttons must be disabled while the task runs.
        Check(!IsWindowEnabled(Frame(ciBtnNext)) && !IsWindowEnabled(Frame(ciBtnPrev)) &&
                  !IsWindowEnabled(Frame(ciBtnHome)),
              "navigation is disabled while the task runs");
        // The full delay before the running picture.
        PumpFor(RunningPictureDelayMs);
        // A run the register refuses early has ended by now: the caption says what the picture shows.
        const bool running = TextOf(Frame(ciBtnNext)) != texts::NewDeviceButton;
        Picture("progress-running", (running ? "The setup task runs: " : "The setup task has already ended: ") +
                                        TextOf(Control(page, ciEdtStatus)));
        // The Next button taking the new-device caption marks the task's end; up to four minutes.
        const bool ended = PumpUntil([&] { return TextOf(Frame(ciBtnNext)) == texts::NewDeviceButton; }, TaskLimitMs);
        if (!Check(ended, "the setup task ends"))
            return;
        PumpFor(RunningPictureDelayMs / 3);
        // Read after a short pump, so the result label and info memo hold their final texts.
        const auto result = TextOf(Control(page, ciLblResult));
        const auto info = TextOf(Control(page, ciMemInfo));
        if (ASucceed) {
            Check(result == texts::ResultSucceeded, "the page shows " + Quoted(texts::ResultSucceeded) + " (" +
                                                        Quoted(result) + ", " + Quoted(info) + ")");
            // The task's own words are not on the page: they are asked of the flow.
            const auto& state =
                FWindow->Flow().PresenterAs<TWorkProgressPresenter>(TStep::stWorkProgress).Task().State();
            Check(state.Succeeded() && state.Text() == SucceededTaskText,
                  std::string("the task reports \"") + SucceededTaskText + "\" (" + Quoted(state.Text()) + ")");
            Picture("progress-success", "The setup succeeded");
        } else {
            Check(result == texts::ResultFailed && info == AFailure, "the page shows " + Quoted(texts::ResultFailed) +
                                                                         " and " + Quoted(AFailure) + " (" +
                                                                         Quoted(result) + ", " + Quoted(info) + ")");
            Picture("progress-failure", "The setup failed");
        }
        // Back reads the exit caption and Next the new-device caption at the end.
        Check(TextOf(Frame(ciBtnPrev)) == texts::ExitButton && TextOf(Frame(ciBtnNext)) == texts::NewDeviceButton,
              "the two final choices are offered");
        // Press Next, as the new-device button, back to the first page, ready for the next road.
        Press(ciBtnNext);
        Check(FWindow->Flow().VisibleStep() == TStep::stConnectDevice,
              "\"Настроить новую ККТ\" returns to the first page");
    }

    // The red notice on page 0 and a disabled Next.
    void CheckDriverNotice(const std::string& ANotice)
    {
        const auto info = Control(Page(TStep::stConnectDevice), ciLblInfo);
        Check(IsShown(info) && TextOf(info) == ANotice,
              "page 0 shows " + Quoted(ANotice) + " (" + Quoted(TextOf(info)) + ")");
        Check(!IsWindowEnabled(Frame(ciBtnNext)), "Next is disabled");
    }

    // The visible step must be the expected one; only then are its caption and page area checked.
    // Returns whether it is there.
    bool OnStep(TStep AStep, const std::string& AWhat)
    {
        const bool there = FWindow->Flow().VisibleStep() == AStep;
        Check(there, AWhat);
        if (there) {
            // The top panel's text must be the step's caption.
            Check(TextOf(Frame(ciPnlTop)) == StepCaption(AStep),
                  std::string("the caption reads ") + StepCaption(AStep));
            CheckPageArea(AStep);
        }
        return there;
    }

    // The page fills the area between the caption bar and the bottom bar, hiding neither.
    void CheckPageArea(TStep AStep)
    {
        // Window rectangles are in screen coordinates, so page, caption bar and Home button
        // compare directly: page 40..400 with the caption ending at 40 and Home at 410 passes.
        RECT page{};
        RECT caption{};
        RECT home{};
        GetWindowRect(Page(AStep), &page);
        GetWindowRect(Frame(ciPnlTop), &caption);
        GetWindowRect(Frame(ciBtnHome), &home);
        Check(page.top >= caption.bottom && page.bottom <= home.top,
              fmt::format("the page lies between the caption bar and the bottom bar (page {}..{}, caption bar ends at "
                          "{}, bottom bar's buttons start at {})",
                          page.top, page.bottom, caption.bottom, home.top));
    }

    // A button of the frame, then the page's work.
    void Press(int AButton)
    {
        Click(Frame(AButton));
        Check(PumpUntil([this] { return !FWindow->Flow().Busy(); }, WorkLimitMs), "the page's work ends");
    }

    // Frame controls are children of the main window, found by id.
    HWND Frame(int AId) const { return GetDlgItem(FWindow->Handle(), AId); }
    // The page window the main window keeps for a step.
    HWND Page(TStep AStep) const { return FWindow->PageHandle(AStep); }
    static HWND Control(HWND AParent, int AId) { return GetDlgItem(AParent, AId); }

    // A picture that could not be saved counts as a failure.
    void Picture(const std::string& AName, const std::string& ACaption)
    {
        Check(FRecorder.Picture(FWindow->Handle(), AName, ACaption), "the picture " + AName + " is saved");
    }

    // Logs ok or FAILED with the text, and flushes at once so the log stays in order; returns AOk
    // so a road can stop on failure.
    bool Check(bool AOk, const std::string& AWhat)
    {
        std::printf("  %s: %s\n", AOk ? "ok" : "FAILED", AWhat.c_str());
        std::fflush(stdout);
        if (!AOk)
            ++FFailures;
        return AOk;
    }

    // The recorder lives in main and outlives the tour.
    TTourRecorder& FRecorder;
    // A member, so the tour's service manager is registered for the tour's whole life.
    TTourServiceControl FService;
    std::unique_ptr<TDriverSession> FDriver;
    // One helper for the product's boxes, given to every window made.
    TMessageBoxes FProductBoxes;
    std::unique_ptr<TMainWindow> FWindow;
    std::unique_ptr<TBoxWatcher> FWatcher;
    // Every message box answered, in order, across all roads; roads compare its size and last
    // entry around their presses.
    std::vector<TBoxWatcher::TBox> FSeenBoxes;
    // How the next exit question is answered; Yes except while a road asks for No.
    int FExitAnswer = IDYES;
    // Never reset; its parity picks how the adapter dialog is answered.
    int FAdapterDialogs = 0;
    TStandInAdapters* FAdapters = nullptr; // the adapter road's, while its dialogs come
    int FFailures = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    // The pictures' folder: the first argument, otherwise "tour".
    const std::string folder = argc > 1 ? argv[1] : "tour";
    std::filesystem::create_directories(folder);
    // Pictures from an earlier run are removed; other files stay.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".png")
            std::filesystem::remove(entry.path());

    // Registers the common control classes the wizard's pages use, among them IP address fields,
    // list views, progress bars and the bar classes.
    const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_INTERNET_CLASSES |
                                                                         ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS |
                                                                         ICC_BAR_CLASSES};
    InitCommonControlsEx(&classes);
    // COM single-threaded on this thread, for the driver made with each window.
    const platform::TComInit com(platform::caSingleThreaded);
    // Winsock started before any announcement socket is made.
    const TWinsock winsock;

    TTourRecorder recorder(folder);
    int failures = 0;
    {
        TTour tour(recorder);
        tour.DriverMissingRoad();
        tour.DriverTooOldRoad();
        tour.Open();
        tour.EthernetRoad();
        tour.RNDISRoad();
        tour.NCMRoad();
        tour.WifiRoad();
        tour.StopRoad();
        tour.FailingRoad();
        tour.EmptySearchRoad();
        tour.AdapterRoad();
        tour.Close();
        failures = tour.Failures();
    }
    // The index of every saved picture, listed by road.
    recorder.WriteIndex();
    std::printf("%s: %s\n", failures == 0 ? "every road ended as expected" : "some roads went wrong",
                recorder.IndexPath().c_str());
    // 0 only when no check failed anywhere in the tour.
    return failures == 0 ? 0 : 1;
}
