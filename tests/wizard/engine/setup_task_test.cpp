// The setup task on a manual clock, against an in-process register and fake PC adapters and
// network search: each work type and Wi-Fi mode, each failure, a stop during a pause.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "FakeRegister.h"
#include "core/OrvaneError.h"
#include "engine/SetupWorkTask.h"
#include "engine/untDriver.h"

namespace {

// A manual clock that lets a test act at a given time inside the worker's sleeps.
class THookedClock final : public platform::IClock {
public:
    std::uint64_t NowMs() override { return FClock.NowMs(); }
    // Advances the manual clock first and then calls the hook with the new time, on the sleeping
    // thread. A hook that blocks therefore holds the caller inside its sleep at a known clock
    // time.
    void SleepMs(std::uint32_t AMilliseconds) override
    {
        FClock.SleepMs(AMilliseconds);
        if (OnSleep)
            OnSleep(FClock.NowMs());
    }
    std::function<void(std::uint64_t ANowMs)> OnSleep;

private:
    platform::TManualClock FClock;
};

// Reports the announced device once FFoundAfterMs milliseconds have passed since Start on the
// shared clock. With no value set, it never reports one.
class TFakeSearch final : public ISetupNetworkSearch {
public:
    TFakeSearch(platform::IClock& AClock, std::optional<std::uint64_t> AFoundAfterMs, TSearchDeviceRec ARec)
        : FClock(AClock), FFoundAfterMs(AFoundAfterMs), FRec(std::move(ARec))
    {
    }
    void Start() override { FStartMs = FClock.NowMs(); }
    void Stop() override { FStopped = true; }
    std::optional<TSearchDeviceRec> FindTCP() override
    {
        // For example, with 25000 and Start at clock time 40000, FindTCP returns the record from
        // clock time 65000 on.
        if (FFoundAfterMs && FClock.NowMs() - FStartMs >= *FFoundAfterMs)
            return FRec;
        return std::nullopt;
    }
    bool FStopped = false;

private:
    platform::IClock& FClock;
    std::optional<std::uint64_t> FFoundAfterMs;
    TSearchDeviceRec FRec;
    std::uint64_t FStartMs = 0;
};

class TFakeEnvironment final : public ISetupEnvironment {
public:
    explicit TFakeEnvironment(platform::IClock& AClock) : FClock(AClock) {}

    // Each search takes the FoundAfterMs and Announced values current when it is created, so a
    // test must set them before the run.
    std::unique_ptr<ISetupNetworkSearch> CreateNetworkSearch() override
    {
        ++Searches;
        return std::make_unique<TFakeSearch>(FClock, FoundAfterMs, Announced);
    }
    // Returns every adapter in Adapters whatever ANamePart is, and only records the part. Tests
    // check the filter text through LastNamePart and the number of listings through Enumerations.
    void EnumEnabledAdapters(const std::string& ANamePart, std::vector<std::string>& AList) override
    {
        AList.clear();
        ++Enumerations;
        LastNamePart = ANamePart;
        for (const auto& Name : Adapters)
            AList.push_back(Name);
    }
    void SetAdapterStaticIP(const std::string& ADescription, const std::string& AIPAddress,
                            const std::string& AMask) override
    {
        // The attempt is recorded before the set failure is thrown, so Configured also shows a
        // refused configuration.
        Configured.push_back(ADescription + " " + AIPAddress + " " + AMask);
        if (!AdapterFailure.empty())
            throw EOrvaneError(AdapterFailure);
    }

    std::vector<std::string> Adapters;
    std::string AdapterFailure;
    std::optional<std::uint64_t> FoundAfterMs;
    // Announces port 7001, which lets the DHCP case show that the link test uses port 7778 and not
    // the announced port.
    TSearchDeviceRec Announced =
        TSearchDeviceRec::Create("[?]", 0, "0012", ConnectionTypeTCP, 0, 0, "10.0.0.50", 7001, 0, "");
    int Searches = 0;
    int Enumerations = 0;
    std::string LastNamePart;
    std::vector<std::string> Configured;

private:
    platform::IClock& FClock;
};

// The task's body run on the test's thread, on what Execute would give its worker.
class TTestedTask : public TSetupWorkTask {
public:
    using TSetupWorkTask::TSetupWorkTask;
    // Runs Prepare and then DoExecute on the calling thread. When RunHere returns, the whole run
    // has finished, and there is no worker thread to wait for.
    void RunHere(const TController& ASettings, TKassor& ADriver)
    {
        Prepare(ASettings, ADriver);
        DoExecute();
    }
};

const char* const WSerial = "00001770100042";
const char* const NXPUin = "420001234";

class SetupTask : public ::testing::Test {
public:
    // Resets every input and record by hand, because the looping tests call SetUp again for each
    // case on the same fixture object. It never resets WorkType, so a value a test sets before its
    // loop survives each call.
    void SetUp() override
    {
        FRegister.Reset();
        FEnvironment.Adapters.clear();
        FEnvironment.AdapterFailure.clear();
        FEnvironment.FoundAfterMs.reset();
        FEnvironment.Configured.clear();
        FEnvironment.Enumerations = FEnvironment.Searches = 0;
        FLog.clear();
        // The old driver is freed before a new one is made over the reset register's backend, so
        // each run starts with a fresh driver.
        FreeDriver();
        CreateDriver([this] { return std::make_unique<TKassor>(FRegister.CreateBackend()); });
        auto& C = FSettings;
        C.DeviceParams = {};
        C.DeviceParams.SerialNumber = WSerial;
        DefaultInterfaceParams(C.NCMParams);
        DefaultInterfaceParams(C.RNDISParams);
        DefaultInterfaceParams(C.EthernetParams);
        C.EthernetParams.SocksEnabled = false;
        C.WifiParams = {};
        C.WifiParams.PointName = "Сеть";
        C.WiFiMode = 0;
        // Entries get the prefix "E " for the error level and "D " for any other level, which is
        // the form the expected logs are written in.
        FTask.SetLogSink([this](TSetupWorkTask::TLogLevel ALevel, const std::string& AText) {
            FLog.push_back((ALevel == TSetupWorkTask::llError ? "E " : "D ") + AText);
        });
    }
    void TearDown() override { FreeDriver(); }

    // The journal's entries that start with one of APrefixes.
    std::vector<std::string> Entries(std::initializer_list<const char*> APrefixes) const
    {
        std::vector<std::string> Result;
        // Results keep journal order. rfind at position 0 matches only a prefix at the start of a
        // line, and a line that matches two prefixes is added twice.
        for (const auto& Line : FRegister.Journal)
            for (const char* Prefix : APrefixes)
                if (Line.rfind(Prefix, 0) == 0)
                    Result.push_back(Line);
        return Result;
    }

    // The settings the task is started with, as the pages leave them in the controller.
    TController FSettings;
    // Members are built in declaration order. The clock therefore exists before the register, the
    // environment and the task that hold a reference to it, and the environment exists before the
    // task.
    THookedClock FClock;
    TFakeRegister FRegister{FClock};
    TFakeEnvironment FEnvironment{FClock};
    TTestedTask FTask{FEnvironment, FClock};
    std::vector<std::string> FLog;
};

} // namespace

TEST_F(SetupTask, UsbNetworkWaitsForTheRebootAndOneAdapterThenTestsTheLink)
{
    // The fixture's own SetUp has already run, so this call only matters from the second work type
    // on, where it clears what the first run left behind.
    for (const auto Work : {wtNCM, wtRNDIS}) {
        SetUp();
        FSettings.WorkType = Work;
        const std::string Adapter = Work == wtNCM ? "UsbNcm Ethernet (usb0)" : "Remote NDIS Compatible Device";
        FEnvironment.Adapters = {Adapter};
        // After its reboot, the register answers only at this address, which is the one the link
        // test must reach.
        FRegister.ListensAfterReboot = {"192.168.137.111:7778"};
        const auto Start = FClock.NowMs();
        FTask.RunHere(FSettings, Driver());

        const auto& S = FTask.State();
        EXPECT_TRUE(S.Succeeded()) << S.FailedInfo();
        EXPECT_EQ(S.Text(), "Настройка успешно завершена");
        EXPECT_EQ(S.ItemNumber(), 3);
        EXPECT_EQ(S.ItemCount(), 4);
        EXPECT_EQ(FEnvironment.LastNamePart, Work == wtNCM ? "UsbNcm" : "Remote NDIS");
        EXPECT_EQ(FEnvironment.Configured, std::vector<std::string>{Adapter + " 192.168.137.1 255.255.255.0"});
        // At least 2900 listings within the 30000 ms wait means roughly one listing every 10 ms of
        // clock time, even though the adapter is present from the start.
        EXPECT_GE(FEnvironment.Enumerations, 2900) << "the adapters are listed again for the whole 30 s";
        const std::vector<std::string> Log{
            "D Запись параметров обмена",
            "D Перезагрузка ККТ",
            "D Ожидание сетевого адаптера",
            "D EnumRNDISInterfaces 30000",
            "D Настройка сетевого адаптера " + Adapter,
            "D Проверка связи с ККТ",
            "D GetECRStatus 192.168.137.111: 7778",
            "D Настройка успешно завершена",
        };
        EXPECT_EQ(FLog, Log);
        // Journal lines carry the clock time after '@'. Link[0] is whichever of the link test or
        // the save came first.
        const auto Link = Entries({"GetECRStatus", "SaveParams"});
        ASSERT_EQ(Link.size(), 2u);
        // 30 s after the reboot, 30 s of adapters, 10 s before the link test, and a few calls.
        const auto At = std::stoull(Link[0].substr(Link[0].find('@') + 1)) - Start;
        // 30000 + 30000 + 10000 gives 70000 ms. The extra 200 ms covers the clock time used by the
        // calls themselves.
        EXPECT_GE(At, 70000u);
        EXPECT_LT(At, 70200u);
        EXPECT_EQ(FRegister.Journal.back(), "Disconnect") << "the link is closed at the end";
        EXPECT_EQ(Entries({"WriteTable 21.1.9"}).size(), 1u);
    }
}

TEST_F(SetupTask, EthernetStaticAndDhcp)
{
    auto& C = FSettings;
    C.WorkType = wtEthernet;
    C.EthernetParams.IP = MakeIPAddress(10, 0, 0, 40);
    FRegister.ListensAfterReboot = {"10.0.0.40:7778", "10.0.0.50:7778"};
    FTask.RunHere(FSettings, Driver());
    EXPECT_TRUE(FTask.State().Succeeded()) << FTask.State().FailedInfo();
    EXPECT_EQ(FTask.State().ItemNumber(), 3);
    EXPECT_EQ(FEnvironment.Searches, 0);
    EXPECT_EQ(Entries({"GetECRStatus 10.0.0.40:7778"}).size(), 1u);
    EXPECT_EQ(FLog[2], "D Ожидание устройства");

    // DHCP: found by its announcement 25 s into the search; port 7778 whatever it announced.
    FRegister.Journal.clear();
    C.EthernetParams.isStatic = false;
    FEnvironment.FoundAfterMs = 25000;
    const auto Start = FClock.NowMs();
    FTask.RunHere(FSettings, Driver());
    EXPECT_TRUE(FTask.State().Succeeded()) << FTask.State().FailedInfo();
    const auto Link = Entries({"GetECRStatus"});
    ASSERT_EQ(Link.size(), 1u);
    EXPECT_EQ(Link[0].rfind("GetECRStatus 10.0.0.50:7778", 0), 0u) << Link[0];
    const auto At = std::stoull(Link[0].substr(Link[0].find('@') + 1)) - Start;
    // The window opens 36000 ms after Start, and that span includes the 25000 ms before the fake
    // search reports the device.
    EXPECT_GE(At, 10000u + 25000u + 1000u);
    EXPECT_LT(At, 10000u + 25000u + 1000u + 200u);
}

TEST_F(SetupTask, WifiModes)
{
    auto& C = FSettings;
    C.WorkType = wtWifi;
    // Steps is the expected final ItemNumber. LinkTest says whether a GetECRStatus to a 10.x
    // address is expected at all.
    struct TCase {
        int Mode;
        bool Static;
        const char* FinalLog;
        int Steps;
        std::vector<std::string> Writes21; // table 21 writes, in order
        bool LinkTest;
    };
    const std::vector<TCase> Cases{
        {0, false, "D Wi-Fi модуль успешно отключен", 1, {"WriteTable 21.1.6=0"}, false},
        {1,
         false,
         "D Настройка Wi-Fi успешно завершена",
         3,
         {"WriteTable 21.1.3=1", "WriteTable 21.1.4=7778", "WriteTable 21.1.6=1", "WriteTable 21.1.7=Сеть",
          "WriteTable 21.1.8="},
         true},
        {2,
         true,
         "D Настройка Wi-Fi успешно завершена",
         3,
         {"WriteTable 21.1.3=1", "WriteTable 21.1.4=7778", "WriteTable 21.1.6=2", "WriteTable 21.1.7=Сеть",
          "WriteTable 21.1.8="},
         true},
        {3,
         false,
         "D Wi-Fi модуль включен в режиме точки доступа",
         1,
         {"WriteTable 21.1.3=1", "WriteTable 21.1.4=7778", "WriteTable 21.1.6=3", "WriteTable 21.1.7=Сеть",
          "WriteTable 21.1.8="},
         false},
    };
    // The register joins its access point 3 s after its start and gets 10.0.0.77 a second later.
    const auto Joining = [](const TFakeRegister::TField& AField, std::uint64_t ASince) -> std::optional<std::int32_t> {
        // Field 21.1.5 reads 1 until 3000 ms and 2 after that. Field 16.3.2 reads 0 until 4000 ms
        // and 10 after that. Fields 16.3.3 to 16.3.6 give the address bytes, so 16.3.6 maps to
        // index 3 and reads 77.
        if (AField == TFakeRegister::TField{21, 1, 5})
            return ASince < 3000 ? 1 : 2;
        if (AField == TFakeRegister::TField{16, 3, 2})
            return ASince < 4000 ? 0 : 10;
        if (std::get<0>(AField) == 16 && std::get<1>(AField) == 3 && std::get<2>(AField) >= 3 &&
            std::get<2>(AField) <= 6)
            return std::vector<int>{10, 0, 0, 77}[static_cast<std::size_t>(std::get<2>(AField) - 3)];
        return std::nullopt;
    };
    for (const auto& Case : Cases) {
        SetUp();
        FRegister.LiveField = Joining;
        C.WiFiMode = Case.Mode;
        C.WifiParams.isStatic = Case.Static;
        C.WifiParams.IP = MakeIPAddress(10, 0, 0, 66);
        FRegister.ListensAfterReboot = {Case.Static ? "10.0.0.66:7778" : "10.0.0.77:7778"};
        FTask.RunHere(FSettings, Driver());
        const auto& S = FTask.State();
        EXPECT_TRUE(S.Succeeded()) << Case.Mode << ": " << S.FailedInfo();
        EXPECT_EQ(S.Text(), "Настройка успешно завершена") << Case.Mode;
        EXPECT_EQ(S.ItemNumber(), Case.Steps) << Case.Mode;
        EXPECT_EQ(FLog.back(), Case.FinalLog) << Case.Mode;
        EXPECT_EQ(Entries({"WriteTable 21"}), Case.Writes21) << Case.Mode;
        EXPECT_EQ(Entries({"RebootKKT"}).size(), 1u) << Case.Mode;
        const auto Link = Entries({"GetECRStatus 10."});
        EXPECT_EQ(Link.size(), Case.LinkTest ? 1u : 0u) << Case.Mode;
        if (Case.Mode == 1) {
            EXPECT_EQ(Entries({"GetECRStatus 10.0.0.77:7778"}).size(), 1u) << "the address the register obtained";
            // The run puts the obtained address into its own copy of the settings, so the caller's
            // IP keeps the configured value.
            EXPECT_EQ(IPAddressToStr(C.WifiParams.IP), "10.0.0.66") << "the run reads it into its own copy";
        }
    }
}

TEST_F(SetupTask, EachFailureEndsTheRunWithItsMessage)
{
    struct TCase {
        const char* Name;
        TWorkType Work;
        int WiFiMode;
        std::function<void(SetupTask&)> Arrange;
        std::string Message;
    };
    // Live builds a field reader that returns the two given states at every time, for cases where
    // the register never settles.
    auto Live = [](int AWifiState, int AAddressState) {
        return [=](const TFakeRegister::TField& AField, std::uint64_t) -> std::optional<std::int32_t> {
            if (AField == TFakeRegister::TField{21, 1, 5})
                return AWifiState;
            if (AField == TFakeRegister::TField{16, 3, 2})
                return AAddressState;
            return std::nullopt;
        };
    };
    // Each case names a work type and a Wi-Fi mode, changes only what it needs after SetUp, and
    // expects the exact failure message. With no FailureTexts entry, as for the refused reboot,
    // the expected text is a generic one that carries the code. The "no answer" case relies on the
    // default Ethernet address and an empty ListensAfterReboot.
    const std::vector<TCase> Cases{
        {"no adapter", wtRNDIS, 0, [](SetupTask&) {}, "Сетевой адаптер не обнаружен в системе"},
        {"two adapters", wtRNDIS, 0,
         [](SetupTask& T) {
             T.FEnvironment.Adapters = {"Remote NDIS #1", "Remote NDIS #2"};
         },
         "В системе обнаружено более одного RNDIS адаптера: \r\nRemote NDIS #1\r\nRemote NDIS #2\r\n\r\n"
         "Отключите один и повторите сначала"},
        {"adapter refused", wtNCM, 0,
         [](SetupTask& T) {
             T.FEnvironment.Adapters = {"UsbNcm"};
             // The refusal is thrown after the attempt is recorded, and the expected message adds
             // a prefix to its text without changing it.
             T.FEnvironment.AdapterFailure = "2147947410, Конфликт IP адресов.";
         },
         "Ошибка настройки адаптера: 2147947410, Конфликт IP адресов."},
        {"nobody announces", wtEthernet, 0, [](SetupTask& T) { T.FSettings.EthernetParams.isStatic = false; },
         "Устройство не найдено"},
        {"Wi-Fi register silent after reboot", wtWifi, 1, [](SetupTask& T) { T.FRegister.SerialAfterReboot = false; },
         "Нет связи с ККТ"},
        {"Wi-Fi never joins", wtWifi, 2, [&](SetupTask& T) { T.FRegister.LiveField = Live(1, 0); },
         "Нет подключения к точке доступа.\r\nПроверьте правильность имени точки доступа и пароля"},
        {"Wi-Fi odd state never settles", wtWifi, 2, [&](SetupTask& T) { T.FRegister.LiveField = Live(7, 0); },
         "Нет подключения к точке доступа.\r\nПроверьте правильность имени точки доступа и пароля"},
        {"no Wi-Fi module", wtWifi, 1, [&](SetupTask& T) { T.FRegister.LiveField = Live(0, 0); },
         "Wi-Fi модуль отсутствует в устройстве"},
        {"Wi-Fi gets no address", wtWifi, 1, [&](SetupTask& T) { T.FRegister.LiveField = Live(2, 0); },
         "Нет связи с ККТ"},
        {"a write refused", wtEthernet, 0,
         [](SetupTask& T) {
             // The failing code and text registered for this call must become the run's message in
             // the form "Ошибка <code>, <text>".
             T.FRegister.Failures["WriteTable 16.1.24"] = 8;
             T.FRegister.FailureTexts["WriteTable 16.1.24"] = "Значение поля вне допустимого диапазона";
         },
         "Ошибка 8, Значение поля вне допустимого диапазона"},
        {"reboot refused", wtNCM, 0, [](SetupTask& T) { T.FRegister.Failures["RebootKKT"] = 14; },
         "Ошибка 14, Ошибка устройства 14"},
        {"no answer at the new address", wtEthernet, 0, [](SetupTask&) {},
         "Ошибка -3, Нет связи: не удалось подключиться к 192.168.137.111:7778"},
        {"Wi-Fi off refused", wtWifi, 0,
         [](SetupTask& T) {
             // An empty failure text still yields the code and the comma, followed by a trailing
             // space.
             T.FRegister.Failures["WriteTable 21.1.6"] = 9;
             T.FRegister.FailureTexts["WriteTable 21.1.6"] = "";
         },
         "Ошибка 9, "},
        {"no work type", wtUnknown, 0, [](SetupTask&) {}, "Не выбран тип подключения ККТ"},
        {"unknown Wi-Fi mode", wtWifi, 4, [](SetupTask&) {}, "Неизвестный режим Wi-Fi: 4"},
    };
    for (const auto& Case : Cases) {
        SetUp();
        FSettings.WorkType = Case.Work;
        FSettings.WiFiMode = Case.WiFiMode;
        // Arrange runs after SetUp, so SetUp cannot reset its changes before the run.
        Case.Arrange(*this);
        FTask.RunHere(FSettings, Driver());
        const auto& S = FTask.State();
        EXPECT_TRUE(S.Completed()) << Case.Name;
        EXPECT_FALSE(S.Succeeded()) << Case.Name;
        EXPECT_EQ(S.Text(), "Ошибка") << Case.Name;
        EXPECT_EQ(S.FailedInfo(), Case.Message) << Case.Name;
        EXPECT_EQ(FLog.back(), "E WorkTask Failed: " + Case.Message) << Case.Name;
        // This ASSERT stops the whole test here, not only this case, so Journal.back() is never
        // reached on an empty journal.
        ASSERT_FALSE(FRegister.Journal.empty()) << Case.Name;
        EXPECT_EQ(FRegister.Journal.back(), "Disconnect") << Case.Name;
        // No failure path may save the parameters.
        EXPECT_TRUE(Entries({"SaveParams"}).empty()) << Case.Name;
    }
}

TEST_F(SetupTask, NonWRegistersSwitchWifiOffWithoutAWrite)
{
    // A serial and a UIN of another model. Switching that model's Wi-Fi off must succeed without
    // any table write.
    FSettings.DeviceParams.SerialNumber = "0010612345678";
    FSettings.DeviceParams.UIN = NXPUin;
    FSettings.WorkType = wtWifi;
    FSettings.WiFiMode = 0;
    FTask.RunHere(FSettings, Driver());
    EXPECT_TRUE(FTask.State().Succeeded());
    EXPECT_TRUE(Entries({"WriteTable"}).empty());
}

TEST_F(SetupTask, AStopDuringAPauseEndsTheRunAtItsNextCheck)
{
    FSettings.WorkType = wtRNDIS;
    FEnvironment.Adapters = {"Remote NDIS"};
    // Paused is atomic because the hook sets it on the worker thread while the test thread polls
    // it. StopAt is written before Paused is set, so its value is visible once Paused is seen.
    std::atomic<bool> Paused{false};
    std::uint64_t StopAt = 0;
    // The first sleep that ends at or after 12000 ms records its time and marks the pause. It then
    // holds the worker inside SleepMs until the stop request is visible, for at most 30 s of real
    // time.
    FClock.OnSleep = [&](std::uint64_t ANow) {
        if (Paused || ANow < 12000)
            return;
        StopAt = ANow;
        Paused = true;
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!FTask.State().StopRequested() && std::chrono::steady_clock::now() < Deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    // Execute starts the real worker thread, unlike RunHere.
    FTask.Execute(FSettings, Driver());
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Paused && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(Paused);
    // The checks right after this call rely on Stop returning once the run has ended.
    FTask.Stop();
    const auto& S = FTask.State();
    EXPECT_EQ(S.Text(), "Ошибка");
    EXPECT_EQ(S.FailedInfo(), "Операция отменена");
    EXPECT_EQ(FClock.NowMs(), StopAt) << "no further sleep after the stop";
    EXPECT_EQ(FEnvironment.Enumerations, 0) << "still in the pause after the reboot";
    EXPECT_EQ(FRegister.Journal.back(), "Disconnect");
    EXPECT_EQ(FLog.back(), "E WorkTask Failed: Операция отменена");
}

TEST_F(SetupTask, ARunKeepsTheSettingsItWasStartedWith)
{
    FSettings.WorkType = wtEthernet;
    FSettings.EthernetParams.IP = MakeIPAddress(10, 0, 0, 40);
    FRegister.ListensAfterReboot = {"10.0.0.40:7778"};
    // Shared with the worker, which may outlive this body when an assertion ends it early.
    struct TMeeting {
        std::atomic<bool> Paused{false};
        std::atomic<bool> Changed{false};
        std::promise<void> Ended;
    };
    // Held through a shared_ptr copied into both callbacks, so the worker can still reach it if an
    // ASSERT returns from the test body first.
    const auto Meeting = std::make_shared<TMeeting>();
    const auto Start = FClock.NowMs();
    // Fires once, at the first sleep that ends 1000 ms or more after Start, and holds the worker
    // until the test has changed the settings.
    FClock.OnSleep = [Meeting, Start](std::uint64_t ANow) {
        if (Meeting->Paused || ANow - Start < 1000)
            return;
        Meeting->Paused = true;
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!Meeting->Changed && std::chrono::steady_clock::now() < Deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    FTask.SetOnCompleted([Meeting](TWorkThread&) { Meeting->Ended.set_value(); });
    FTask.Execute(FSettings, Driver());

    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Meeting->Paused && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(Meeting->Paused);
    // The worker is in its pause after the reboot; the caller's settings change meanwhile.
    FSettings.WorkType = wtNCM;
    FSettings.EthernetParams.IP = MakeIPAddress(10, 0, 0, 99);
    Meeting->Changed = true;

    // Waiting for the completion callback, and not for Started, makes sure the run's results are
    // final before they are checked.
    ASSERT_EQ(Meeting->Ended.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(FTask.State().Succeeded()) << FTask.State().FailedInfo();
    EXPECT_EQ(Entries({"GetECRStatus 10.0.0.40:7778"}).size(), 1u) << "the address the run was started with";
    EXPECT_EQ(FEnvironment.Enumerations, 0) << "still an Ethernet run: no USB adapter is looked for";
}

TEST_F(SetupTask, ARunCannotStartWithoutItsSettingsAndDriver)
{
    TWorkThread& Base = FTask;
    // Calling Execute through the base class without settings and a driver throws logic_error and
    // starts no thread.
    EXPECT_THROW(Base.Execute(), std::logic_error);
    EXPECT_FALSE(FTask.Started());
}
