/*
 * Runs the register's connection setup on a worker thread as a sequence of steps reported through
 * State(). Execute stores the settings and driver, then the worker's DoExecute calls Run. Run
 * resets the register, writes the interface parameters and reboots it. Then, by connection type,
 * it sets up the USB network adapter, waits for an Ethernet register, or applies the Wi-Fi mode.
 * Most paths end by testing a TCP link and saving the driver's parameters. Every wait checks
 * State().CheckStopFlag() between short sleeps on the injected clock, and an exception ends the
 * run as a failure carrying its message.
 */
#include "engine/SetupWorkTask.h"

#include <stdexcept>

#include "core/OrvaneError.h"
#include "engine/untDriver.h"
#include "log/LogFile.h"
#include "platform/ComInit.h"

using namespace kktlink;

namespace {

constexpr std::int32_t StepCount = 4;

// Waits of the sequence, in milliseconds.
constexpr std::int64_t RebootPauseMs = 30000; // NCM, RNDIS, Ethernet with a static address
constexpr std::int64_t AdapterSearchMs = 30000;
constexpr std::int64_t BeforeLinkTestMs = 10000;  // NCM and RNDIS
constexpr std::int64_t DhcpRebootPauseMs = 10000; // Ethernet with DHCP
constexpr std::int64_t NetworkSearchMs = 40000;
constexpr std::int64_t AfterFoundPauseMs = 1000;
constexpr std::int64_t WifiRebootPauseMs = 20000;
constexpr std::int64_t WifiWaitMs = 10000; // each of the three Wi-Fi waits
constexpr std::uint32_t WifiPollMs = 100;
constexpr std::uint32_t PauseStepMs = 10; // every pause, the adapter search and the network search

// The TCP link to the register after setup.
constexpr std::int32_t LinkTimeoutMs = 10000;
constexpr std::int32_t LinkRetryCount = 3;

constexpr const char* NCMAdapterName = "UsbNcm";
constexpr const char* RNDISAdapterName = "Remote NDIS";

constexpr const char* SuccessText = "Настройка успешно завершена";
constexpr const char* NoLinkText = "Нет связи с ККТ";

} // namespace

TSetupWorkTask::TSetupWorkTask(ISetupEnvironment& AEnvironment, platform::IClock& AClock)
    : TWorkThread(AClock), FEnvironment(AEnvironment), FClock(AClock)
{
}

TSetupWorkTask::~TSetupWorkTask()
{
    // The worker reads FSettings and FDriver, so it is joined before the members are destroyed.
    WaitForWorker();
}

void TSetupWorkTask::Log(TLogLevel ALevel, const std::string& AText)
{
    // A log callback, when set, takes every line; otherwise errors go to the global log file as
    // errors and everything else as debug.
    if (FLog) {
        FLog(ALevel, AText);
    } else if (ALevel == llError) {
        GlobalLogFile().Error(AText);
    } else {
        GlobalLogFile().Debug(AText);
    }
}

void TSetupWorkTask::Status(const std::string& AText, bool ALogged)
{
    State().SetText(AText);
    if (ALogged)
        Log(llDebug, AText);
}

void TSetupWorkTask::Prepare(const TController& ASettings, TKassor& ADriver)
{
    FSettings = ASettings;
    FDriver = &ADriver;
}

void TSetupWorkTask::Execute()
{
    // The plain entry is refused, so the worker never starts without FDriver and FSettings set.
    throw std::logic_error("the setup task starts only with its settings and driver");
}

void TSetupWorkTask::Execute(const TController& ASettings, TKassor& ADriver)
{
    // The last run's worker reads the settings until it ends.
    WaitForWorker();
    Prepare(ASettings, ADriver);
    // Prepare runs on the calling thread before the worker starts, so the worker sees these
    // values.
    TWorkThread::Execute();
}

void TSetupWorkTask::DoExecute()
{
    std::optional<TSearchDeviceRec> found;
    // Reset and then Start clear the previous run's progress and result before the first status
    // text.
    State().Reset();
    State().Start(StepCount);
    Status("Запись параметров обмена");
    try {
        Run(found);
    } catch (const std::exception& e) {
        Log(llError, std::string("WorkTask Failed: ") + e.what());
        // Only std::exception is caught here; its message becomes both the logged error and the
        // run's failure text.
        State().Fail(e.what());
    }
}

void TSetupWorkTask::Run(std::optional<TSearchDeviceRec>& AFound)
{
    // Every way out of the sequence closes the driver's link.
    TDriverDisconnect guard(*FDriver);
    // Declared after the guard, so COM is released before the driver's link closes on the way out.
    platform::TComInit com(platform::caSingleThreaded);
    auto& d = *FDriver;
    const auto work = FSettings.WorkType;
    if (work == wtUnknown)
        throw EOrvaneError("Не выбран тип подключения ККТ");

    d.ResetECR(); // a register in the middle of something is brought back; the result does not matter
    // Wi-Fi writes its parameters inside SetupWifi instead, where the mode decides whether a
    // reboot and a link test follow.
    if (work != wtWifi) {
        WriteInterfaceParams(*FDriver, FSettings);
        Step();
        Status("Перезагрузка ККТ");
        CheckDriverResult(*FDriver, d.RebootKKT());
        Step();
    }
    switch (work) {
    case wtNCM:
    case wtRNDIS:
        SetupUsbAdapter();
        break;
    case wtEthernet:
        WaitForEthernet(AFound);
        break;
    default:
        // true means the mode finished the run itself (off or access point); false means the
        // register reboots into a Wi-Fi network and WifiLink reaches it there.
        if (SetupWifi())
            return;
        WifiLink();
        return;
    }
    // NCM, RNDIS and Ethernet all end with the same TCP link test.
    LinkTest(AFound);
}

void TSetupWorkTask::SetupUsbAdapter()
{
    Pause(RebootPauseMs);
    Status("Ожидание сетевого адаптера");
    std::vector<std::string> adapters;
    EnumRNDISInterfaces(AdapterSearchMs, adapters);
    // EnumRNDISInterfaces raises unless exactly one adapter was found, so the list holds a single
    // name here.
    const auto name = adapters.front();
    Status("Настройка сетевого адаптера " + name);
    State().CheckStopFlag();
    const auto p = CurrentInterfaceParams();
    try {
        // The PC's adapter gets the gateway address and mask taken from the register's interface
        // parameters for the chosen connection type.
        FEnvironment.SetAdapterStaticIP(name, IPAddressToStr(p.Gateway), IPAddressToStr(p.Mask));
    } catch (const std::exception& e) {
        // The environment's "<code>, <text>" message is wrapped with the setup's own prefix and
        // error type.
        throw EOrvaneError(std::string("Ошибка настройки адаптера: ") + e.what());
    }
}

void TSetupWorkTask::WaitForEthernet(std::optional<TSearchDeviceRec>& AFound)
{
    Status("Ожидание устройства");
    // A static address is known in advance, so only the reboot is waited out. With DHCP, the
    // register must be found on the network to learn its address.
    if (FSettings.EthernetParams.isStatic) {
        Pause(RebootPauseMs);
        return;
    }
    Pause(DhcpRebootPauseMs);
    // The found record supplies the address that LinkTest uses for a DHCP Ethernet register.
    AFound = WaitForNetworkDevice(NetworkSearchMs);
    if (!AFound.has_value())
        throw EOrvaneError("Устройство не найдено");
    Pause(AfterFoundPauseMs);
}

bool TSetupWorkTask::SetupWifi()
{
    auto& d = *FDriver;
    Status("Запись настроек");
    switch (FSettings.WiFiMode) {
    case WiFiModeOff:
        // The register keeps its Wi-Fi mode in the communication table; without this write it
        // would come back from the reboot with its Wi-Fi still on.
        if (FSettings.DeviceParams.GetDeviceType() == dtW)
            WriteTableInteger(*FDriver, stCommunication, cfWifiMode, WiFiModeOff);
        Status("Wi-Fi модуль успешно отключен", false);
        State().SetSuccessText(SuccessText);
        d.RebootKKT(); // the register restarts whatever it answers
        Step();
        Log(llDebug, State().Text());
        State().Success();
        return true;
    case WiFiModePowerSaving:
    case WiFiModeNoPowerSaving:
        WriteInterfaceParams(*FDriver, FSettings);
        Step();
        Status("Перезагрузка ККТ");
        // Unlike the off and access-point modes, the reboot's result is checked here, since the
        // run goes on to reach the register over Wi-Fi.
        CheckDriverResult(*FDriver, d.RebootKKT());
        Step();
        return false;
    case WiFiModeAccessPoint:
        WriteInterfaceParams(*FDriver, FSettings);
        Status("Wi-Fi модуль включен в режиме точки доступа", false);
        State().SetSuccessText(SuccessText);
        d.RebootKKT(); // no link test follows: the register now runs its own access point
        Step();
        Log(llDebug, State().Text());
        State().Success();
        return true;
    default:
        // An unknown mode raises before anything is written.
        throw EOrvaneError("Неизвестный режим Wi-Fi: " + std::to_string(FSettings.WiFiMode));
    }
}

void TSetupWorkTask::SetTcpLink()
{
    auto& d = *FDriver;
    // Drops the current link, then switches the driver to TCP with protocol and plain transfer
    // mode 0, LinkTimeoutMs, the IP address setting on and OFD exchange suspended; callers set the
    // address and port.
    d.Disconnect();
    d.SetConnectionType(ConnectionTypeTCP);
    d.SetProtocolType(0);
    d.SetPlainTransferMode(0);
    d.SetTimeout(LinkTimeoutMs);
    d.SetUseIPAddress(true);
    d.SetOFDExchangeSuspended(true);
}

void TSetupWorkTask::LinkTest(const std::optional<TSearchDeviceRec>& AFound)
{
    auto& d = *FDriver;
    const auto work = FSettings.WorkType;
    // USB adapters wait BeforeLinkTestMs more after their address was set; Ethernet has already
    // waited in WaitForEthernet.
    if (work == wtNCM || work == wtRNDIS)
        Pause(BeforeLinkTestMs);
    Status("Проверка связи с ККТ");
    Step();
    SetTcpLink();
    // Only a DHCP Ethernet register is reached at the address it announced; every other type uses
    // the IP from its interface parameters.
    if (work == wtEthernet && !FSettings.EthernetParams.isStatic)
        d.SetIPAddress(AFound->IPAddress);
    else
        d.SetIPAddress(IPAddressToStr(CurrentInterfaceParams().IP));
    d.SetTCPPort(DefaultTcpPort); // also for a register that announced another port
    d.SetCommandRetryCount(LinkRetryCount);
    Log(llDebug, "GetECRStatus " + d.IPAddress() + ": " + std::to_string(d.TCPPort()));
    CheckDriverResult(*FDriver, d.GetECRStatus());
    d.SaveParams(); // the driver keeps the link; the register's answer changes nothing
    FinishSuccessfully(SuccessText);
}

void TSetupWorkTask::WifiLink()
{
    auto& d = *FDriver;
    Status("Перезагрузка ККТ...", false);
    Pause(WifiRebootPauseMs);

    Status("Ожидание подключения к точке доступа Wi-Fi", false);
    // Each of the three waits has its own WifiWaitMs, counted from its own start. This first one
    // retries GetECRStatus until it returns 0, with no sleep between tries.
    auto start = FClock.NowMs();
    for (;;) {
        State().CheckStopFlag();
        if (FClock.NowMs() - start >= WifiWaitMs)
            throw EOrvaneError(NoLinkText);
        if (d.GetECRStatus() == 0)
            break;
    }

    start = FClock.NowMs();
    for (;;) {
        State().CheckStopFlag();
        if (FClock.NowMs() - start >= WifiWaitMs)
            throw EOrvaneError(
                "Нет подключения к точке доступа.\r\nПроверьте правильность имени точки доступа и пароля");
        // Only wsConnecting sleeps WifiPollMs before the next read; any other unlisted state is
        // read again straight away.
        const auto wifiState = ReadTableInteger(*FDriver, stCommunication, CommunicationRow, cfWifiState);
        if (wifiState == wsNoModule)
            throw EOrvaneError("Wi-Fi модуль отсутствует в устройстве");
        if (wifiState == wsConnected)
            break;
        if (wifiState == wsConnecting)
            FClock.SleepMs(WifiPollMs);
    }

    // With DHCP, the address becomes known only once the register reports it obtained.
    // ReadInterfaceParams then rereads FSettings, so that WifiParams.IP below holds it.
    if (!FSettings.WifiParams.isStatic) {
        Status("Ожидание получения IP адреса ...", false);
        start = FClock.NowMs();
        for (;;) {
            State().CheckStopFlag();
            if (FClock.NowMs() - start >= WifiWaitMs)
                throw EOrvaneError(NoLinkText);
            if (ReadTableInteger(*FDriver, stNetwork, nrWifi, nfAddressState) == asObtained)
                break;
            FClock.SleepMs(WifiPollMs);
        }
        ReadInterfaceParams(*FDriver, FSettings);
    }
    // A static setup keeps the IP address from the settings as given.
    d.SetIPAddress(IPAddressToStr(FSettings.WifiParams.IP));
    d.SetTCPPort(DefaultTcpPort);

    Status("IP адрес получен. Подключение к " + d.IPAddress() + ":" + std::to_string(d.TCPPort()), false);
    Step();
    SetTcpLink();
    d.SetCommandRetryCount(LinkRetryCount);
    Log(llDebug, "GetECRStatus " + d.IPAddress() + ": " + std::to_string(d.TCPPort()));
    CheckDriverResult(*FDriver, d.GetECRStatus());
    d.SaveParams();
    FinishSuccessfully("Настройка Wi-Fi успешно завершена");
}

void TSetupWorkTask::FinishSuccessfully(const std::string& AStatus)
{
    State().SetText(AStatus);
    // The status text is the caller's, while the success text is always the common one.
    State().SetSuccessText(SuccessText);
    Log(llDebug, State().Text());
    State().Success();
}

void TSetupWorkTask::FindInterfaceAdapters(std::vector<std::string>& AList)
{
    AList.clear();
    const auto work = FSettings.WorkType;
    // Only NCM and RNDIS look for adapters; any other type leaves the list empty.
    if (work == wtNCM)
        FEnvironment.EnumEnabledAdapters(NCMAdapterName, AList);
    else if (work == wtRNDIS)
        FEnvironment.EnumEnabledAdapters(RNDISAdapterName, AList);
}

TInterfaceParams TSetupWorkTask::CurrentInterfaceParams() const
{
    return FSettings.WorkTypeParams();
}

void TSetupWorkTask::EnumRNDISInterfaces(std::int64_t ATimeLimitMs, std::vector<std::string>& AList)
{
    Log(llDebug, "EnumRNDISInterfaces " + std::to_string(ATimeLimitMs));
    const auto start = FClock.NowMs();
    // The list is taken again for the whole time: an adapter that shows up at once may still be
    // joined by a second one, and the last look counts.
    while (ATimeLimitMs >= 0 && FClock.NowMs() - start < static_cast<std::uint64_t>(ATimeLimitMs)) {
        State().CheckStopFlag();
        FindInterfaceAdapters(AList);
        FClock.SleepMs(PauseStepMs);
    }
    if (AList.empty())
        throw EOrvaneError("Сетевой адаптер не обнаружен в системе");
    // Two or more matching adapters raise, listing each name on its own line.
    if (AList.size() > 1) {
        std::string names;
        for (const auto& name : AList)
            names += name + "\r\n";
        throw EOrvaneError("В системе обнаружено более одного " + FSettings.AdapterType() + " адаптера: \r\n" + names +
                           "\r\nОтключите один и повторите сначала");
    }
}

std::optional<TSearchDeviceRec> TSetupWorkTask::WaitForNetworkDevice(std::int64_t ATimeLimitMs)
{
    auto search = FEnvironment.CreateNetworkSearch();
    struct TStopGuard {
        ISetupNetworkSearch& Search;
        // Stop runs on every way out, including a stop request raised by CheckStopFlag.
        ~TStopGuard() { Search.Stop(); }
    };
    const auto start = FClock.NowMs();
    search->Start();
    // The guard is made only after Start returns, so Stop is called only on a search that started.
    TStopGuard guard{*search};
    std::optional<TSearchDeviceRec> result;
    for (;;) {
        State().CheckStopFlag();
        result = search->FindTCP();
        if (result.has_value())
            break;
        // A register found on the last look still counts. A negative limit gives one look only;
        // with 40000, looks go on until more than 40000 ms have passed.
        if (ATimeLimitMs < 0 || FClock.NowMs() - start > static_cast<std::uint64_t>(ATimeLimitMs))
            break;
        // A short step between looks: the search verifies registers on a thread of its own and
        // gains nothing from a worker spinning on its lock.
        FClock.SleepMs(PauseStepMs);
    }
    return result;
}

void TSetupWorkTask::Pause(std::int64_t AMilliseconds)
{
    const auto start = FClock.NowMs();
    // At least one step always runs, so Pause(0) or a negative value still checks the stop flag
    // once and sleeps PauseStepMs.
    do {
        State().CheckStopFlag();
        FClock.SleepMs(PauseStepMs);
    } while (!(AMilliseconds < 0 || FClock.NowMs() - start >= static_cast<std::uint64_t>(AMilliseconds)));
}
