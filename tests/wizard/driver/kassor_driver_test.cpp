// The fiscal driver binding on Linux against kkt-emulator run as a separate process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <tuple>
#include <unistd.h>

#include "EmulatorProcess.h"
#include "core/OrvaneError.h"
#include "driver/KassorDriverConfig.h"
#include "driver/KassorEmulatorBackend.h"
#include "driver/KassorLib_TLB.h"
#include "kktlink/SerialRegistry.h"

using namespace std::chrono;

namespace {

// Fixture owning one emulator process and one driver. Start replaces both, so a loop that calls
// Start once per case gets a fresh register each time, and the previous objects are released when
// the pointers are reassigned. The helpers address a table cell and return the driver's result
// code, where 0 means success. The value that was read, or the error text, stays on the driver for
// the test to inspect.
class KassorDriver : public ::testing::Test {
protected:
    // Starts an emulator with AArguments and points a fresh driver at it over TCP.
    TKassor& Start(const std::vector<std::string>& AArguments = {})
    {
        // The emulator is created first because its Port() is needed when the driver's TCP port is
        // set below.
        FEmulator = std::make_unique<TEmulatorProcess>(AArguments);
        // The driver owns the backend passed in here. PropertiesAreTypedAndOutputsReadOnly builds
        // the same backend on its own to probe it by name.
        FDriver = std::make_unique<TKassor>(std::make_unique<TKassorEmulatorBackend>(TKassorDriverConfig{}));
        // Type 6 is the one these TCP tests use with an IP address and port. StartSerial replaces
        // it with 0 for the serial line.
        FDriver->SetConnectionType(6);
        FDriver->SetUseIPAddress(true);
        FDriver->SetIPAddress("127.0.0.1");
        FDriver->SetTCPPort(FEmulator->Port());
        // Tests that expect no answer lower this value, so their wait stays short; a test that
        // expects an answer keeps this or a higher value.
        FDriver->SetTimeout(3000);
        // RefusedTableAccessGivesTheRegistersCodeAndText shows that changing this to 31 makes the
        // register answer code 3, wrong password.
        FDriver->SetPassword(30);
        return *FDriver;
    }

    // After a successful read the value sits in ValueOfFieldInteger or ValueOfFieldString,
    // depending on FieldType.
    std::int32_t Read(int ATable, int ARow, int AField)
    {
        Address(ATable, ARow, AField);
        return FDriver->ReadTable();
    }

    // Sends an integer whatever the field's type; a string field refuses it with code 7, as the
    // refusal cases check.
    std::int32_t WriteInteger(int ATable, int ARow, int AField, std::int32_t AValue)
    {
        Address(ATable, ARow, AField);
        FDriver->SetValueOfFieldInteger(AValue);
        return FDriver->WriteTable();
    }

    // Sends text whatever the field's type; an integer field refuses it with code 7, even for text
    // such as "192".
    std::int32_t WriteString(int ATable, int ARow, int AField, const std::string& AValue)
    {
        Address(ATable, ARow, AField);
        FDriver->SetValueOfFieldString(AValue);
        return FDriver->WriteTable();
    }

    // A number into a field of either type, the way the wizard writes table values.
    std::int32_t WriteValue(int ATable, int ARow, int AField, std::int32_t AValue)
    {
        Address(ATable, ARow, AField);
        // The field's type is asked first so the number can go in the form the field takes. If
        // that query fails, for example with code 6 for no such field, its code is returned and
        // nothing is written.
        if (const auto rc = FDriver->GetFieldStruct(); rc != 0)
            return rc;
        // A true FieldType means a string field. For example, 1080 into table 21 row 1 field 8 is
        // sent as the text "1080", while 7778 into field 4 goes as an integer.
        if (FDriver->FieldType())
            FDriver->SetValueOfFieldString(std::to_string(AValue));
        else
            FDriver->SetValueOfFieldInteger(AValue);
        return FDriver->WriteTable();
    }

    // Only stores the address on the driver; each following ReadTable, WriteTable or
    // GetFieldStruct acts on it until it is set again.
    void Address(int ATable, int ARow, int AField)
    {
        FDriver->SetTableNumber(ATable);
        FDriver->SetRowNumber(ARow);
        FDriver->SetFieldNumber(AField);
    }

    // Members are destroyed in reverse order, so FDriver goes first and the emulator it talks to
    // goes after it.
    std::unique_ptr<TEmulatorProcess> FEmulator;
    std::unique_ptr<TKassor> FDriver;
};

// Binds KASSOR_DRIVER_CONF to AFileName through TEnvironmentVariable; a default-constructed
// TKassor reads its configuration from the file this names.
class TDriverConfigVariable : public TEnvironmentVariable {
public:
    explicit TDriverConfigVariable(const std::string& AFileName) : TEnvironmentVariable("KASSOR_DRIVER_CONF", AFileName)
    {
    }
};

} // namespace

// No file exists at absent.conf, so construction must throw EOrvaneError, and the message must
// name the missing file.
TEST(KassorDriverInstall, CreatingRaisesWithoutTheConfigurationFile)
{
    TTempFolder folder;
    TDriverConfigVariable variable(folder.Path() + "/absent.conf");
    try {
        // A default-constructed TKassor reads the configuration at construction, so reaching the
        // next line means nothing was thrown.
        TKassor driver;
        FAIL() << "created without a driver";
    } catch (const EOrvaneError& e) {
        EXPECT_NE(std::string(e.what()).find("absent.conf"), std::string::npos) << e.what();
    }
}

// The [driver] section supplies the description and the four version numbers; the Cyrillic
// description also checks that text passes through unchanged.
TEST(KassorDriverInstall, VersionAndDescriptionComeFromTheConfiguration)
{
    TTempFolder folder;
    const auto file = folder.Path() + "/kassor.conf";
    std::ofstream(file)
        << "[driver]\nDescription=Тестовый драйвер\nMajorVersion=4\nMinorVersion=13\nRelease=0\nBuild=593\n";
    TDriverConfigVariable variable(file);
    TKassor driver;
    EXPECT_EQ(driver.DriverDescription(), "Тестовый драйвер");
    EXPECT_EQ(driver.DriverMajorVersion(), 4);
    EXPECT_EQ(driver.DriverMinorVersion(), 13);
    EXPECT_EQ(driver.DriverRelease(), 0);
    EXPECT_EQ(driver.DriverBuild(), 593);
    // No emulator runs in this test, yet the flag round-trips and WriteLog returns 0.
    driver.SetOFDExchangeSuspended(true);
    EXPECT_TRUE(driver.OFDExchangeSuspended());
    EXPECT_EQ(driver.WriteLog(), 0);
}

// An empty file yields the values of a default TKassorDriverConfig, while a Build that is not a
// number (12a) makes construction throw.
TEST(KassorDriverInstall, EmptyConfigurationGivesTheDefaultsAndABrokenOneRaises)
{
    TTempFolder folder;
    const auto file = folder.Path() + "/kassor.conf";
    std::ofstream(file) << "";
    {
        TDriverConfigVariable variable(file);
        TKassor driver;
        EXPECT_EQ(driver.DriverMajorVersion(), TKassorDriverConfig{}.MajorVersion);
        EXPECT_EQ(driver.DriverBuild(), TKassorDriverConfig{}.Build);
    }
    // Opening the ofstream truncates the file, so only the broken Build line remains.
    std::ofstream(file) << "[driver]\nBuild=12a\n";
    TDriverConfigVariable variable(file);
    EXPECT_THROW(TKassor driver, EOrvaneError);
}

// Drives the backend by property and method names. Unknown names throw, Timeout refuses a string
// but takes an int32, and SerialNumber cannot be set at all.
TEST_F(KassorDriver, PropertiesAreTypedAndOutputsReadOnly)
{
    TKassorEmulatorBackend backend{TKassorDriverConfig{}};
    EXPECT_THROW(backend.GetProperty("NoSuchProperty"), EOrvaneError);
    EXPECT_THROW(backend.SetProperty("Timeout", std::string("10")), EOrvaneError);
    EXPECT_THROW(backend.SetProperty("SerialNumber", std::string("1")), EOrvaneError);
    EXPECT_THROW(backend.Invoke("NoSuchMethod"), EOrvaneError);
    backend.SetProperty("Timeout", std::int32_t{10});
    EXPECT_EQ(std::get<std::int32_t>(backend.GetProperty("Timeout")), 10);
}

// One family the emulator can imitate, with the identity values the driver must read back for it.
struct TFamilyCase {
    const char* Family;
    std::int32_t Model;
    const char* Serial;
    const char* UIN;
    const char* Firmware;
    TKassorDate FirmwareDate;
    std::int32_t Build;
};

TEST_F(KassorDriver, ReadsTheIdentityOfEachFamily)
{
    const std::vector<TFamilyCase> cases{
        {"nxp", 42, "0010612345678", "420001234", "1.8.3", year{2022} / 6 / 14, 1185},
        {"mh", 142, "0020698765432", "1420005678", "2.1.0", year{2023} / 3 / 2, 2047},
        {"w", 200, "00001770100042", "2000009012", "3.0.5", year{2024} / 2 / 20, 3105},
        {"unknown", 77, "0030655555555", "770003456", "0.9.1", year{2021} / 1 / 10, 901},
    };
    for (const auto& c : cases) {
        // Each case restarts the emulator with its own --family, so no identity value carries over
        // from the previous case.
        auto& driver = Start({"--family", c.Family});
        ASSERT_EQ(driver.GetDeviceMetrics(), 0) << c.Family;
        EXPECT_EQ(driver.UModel(), c.Model);
        EXPECT_FALSE(driver.UDescription().empty());
        ASSERT_EQ(driver.GetECRStatus(), 0);
        // Mode 4 is also the mode StatesThatNeedRecoveryAreReportedAndRecovered expects after
        // recovery.
        EXPECT_EQ(driver.ECRMode(), 4);
        EXPECT_EQ(driver.ECRSoftVersion(), c.Firmware);
        EXPECT_EQ(driver.ECRSoftDate(), c.FirmwareDate);
        EXPECT_EQ(driver.ECRBuild(), c.Build);
        ASSERT_EQ(driver.ReadSerialNumber(), 0);
        EXPECT_EQ(driver.SerialNumber(), c.Serial);
        // Table 23 row 1 field 11 is a string field holding the UIN.
        ASSERT_EQ(Read(23, 1, 11), 0);
        EXPECT_TRUE(driver.FieldType());
        EXPECT_EQ(driver.ValueOfFieldString(), c.UIN);
        // The description follows the last call, so after these successful reads it is the
        // no-error text.
        EXPECT_EQ(driver.ResultCodeDescription(), "Ошибок нет");
    }
}

// --serial, --uin and --firmware-build override the identity the nxp family would otherwise
// report.
TEST_F(KassorDriver, IdentityCanBeGivenOnTheCommandLine)
{
    auto& driver =
        Start({"--family", "nxp", "--serial", "0000007801999", "--uin", "120000001", "--firmware-build", "7"});
    ASSERT_EQ(driver.ReadSerialNumber(), 0);
    EXPECT_EQ(driver.SerialNumber(), "0000007801999");
    ASSERT_EQ(Read(23, 1, 11), 0);
    EXPECT_EQ(driver.ValueOfFieldString(), "120000001");
    ASSERT_EQ(driver.GetECRStatus(), 0);
    EXPECT_EQ(driver.ECRBuild(), 7);
}

// GetFieldStruct reports only the type at the current address: table 16 row 3 field 4 is an
// integer field and table 21 row 1 field 7 a string field.
TEST_F(KassorDriver, ReadsAndWritesFieldsOfBothTypes)
{
    auto& driver = Start();
    Address(16, 3, 4);
    ASSERT_EQ(driver.GetFieldStruct(), 0);
    EXPECT_FALSE(driver.FieldType());
    Address(21, 1, 7);
    ASSERT_EQ(driver.GetFieldStruct(), 0);
    EXPECT_TRUE(driver.FieldType());

    ASSERT_EQ(WriteInteger(16, 3, 4, 168), 0);
    ASSERT_EQ(Read(16, 3, 4), 0);
    EXPECT_FALSE(driver.FieldType());
    EXPECT_EQ(driver.ValueOfFieldInteger(), 168);

    // The embedded quotes must be stored and read back exactly as given.
    ASSERT_EQ(WriteString(21, 1, 7, "Касса \"1\""), 0);
    ASSERT_EQ(Read(21, 1, 7), 0);
    EXPECT_TRUE(driver.FieldType());
    EXPECT_EQ(driver.ValueOfFieldString(), "Касса \"1\"");

    ASSERT_EQ(WriteValue(21, 1, 8, 1080), 0);
    ASSERT_EQ(Read(21, 1, 8), 0);
    EXPECT_EQ(driver.ValueOfFieldString(), "1080") << "a number into a string field goes as decimal text";
    ASSERT_EQ(WriteValue(21, 1, 4, 7778), 0);
    ASSERT_EQ(Read(21, 1, 4), 0);
    EXPECT_EQ(driver.ValueOfFieldInteger(), 7778);
}

// After each refused call, ResultCodeDescription must give the text for that call's code. This
// shows the text is replaced on every call rather than kept from an earlier error.
TEST_F(KassorDriver, RefusedTableAccessGivesTheRegistersCodeAndText)
{
    auto& driver = Start();
    struct TCase {
        const char* Name;
        std::function<std::int32_t()> Call;
        std::int32_t Code;
        const char* Text;
    };
    // Limits the cases rely on: table 16 has no row 4, table 21 row 1 has no field 10, and table
    // 23 row 1 has no field 12. Table 16 row 1 field 3 refuses 300, while this file elsewhere
    // writes 10 and 1 into the same field.
    const std::vector<TCase> cases{
        {"string into an integer field", [&] { return WriteString(16, 1, 3, "192"); }, 7, "Неверный тип значения поля"},
        {"integer into a string field", [&] { return WriteInteger(21, 1, 7, 5); }, 7, "Неверный тип значения поля"},
        {"out of range", [&] { return WriteInteger(16, 1, 3, 300); }, 8, "Значение поля вне допустимого диапазона"},
        {"read-only field", [&] { return WriteInteger(21, 1, 5, 2); }, 9, "Поле только для чтения"},
        {"no such table", [&] { return Read(99, 1, 1); }, 4, "Некорректный номер таблицы"},
        {"no such row", [&] { return Read(16, 4, 1); }, 5, "Некорректный номер ряда"},
        {"no such field", [&] { return Read(21, 1, 10); }, 6, "Некорректный номер поля"},
        {"field struct of no field",
         [&] {
             // The address is set inside the lambda so this case calls GetFieldStruct directly,
             // with no read or write.
             Address(23, 1, 12);
             return driver.GetFieldStruct();
         },
         6, "Некорректный номер поля"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.Call(), c.Code) << c.Name;
        EXPECT_EQ(driver.ResultCodeDescription(), c.Text) << c.Name;
    }
    // The wrong password comes after the table cases because it affects every later call on this
    // driver.
    driver.SetPassword(31);
    EXPECT_EQ(driver.GetECRStatus(), 3);
    EXPECT_EQ(driver.ResultCodeDescription(), "Неверный пароль");
}

// On a W-family register, model parameters 72, 73 and 75 give the table numbers 25, 26 and 27,
// while parameter 74 is refused with code 10.
TEST_F(KassorDriver, ModelParametersNameTheTablesToUse)
{
    auto& driver = Start({"--family", "w"});
    const std::vector<std::pair<int, int>> expected{{72, 25}, {73, 26}, {75, 27}};
    for (const auto& [param, table] : expected) {
        driver.SetModelParamNumber(param);
        ASSERT_EQ(driver.ReadModelParamValue(), 0);
        EXPECT_EQ(driver.ModelParamValue(), table);
        // Reading row 1 field 1 of the returned number shows that the parameter names a table that
        // exists.
        EXPECT_EQ(Read(driver.ModelParamValue(), 1, 1), 0) << "table " << table;
    }
    driver.SetModelParamNumber(74);
    EXPECT_EQ(driver.ReadModelParamValue(), 10);
}

namespace {

// The recovery the wizard runs when the status query finds the register needing it.
std::int32_t Recover(TKassor& ADriver, const TKassorDate& ADate)
{
    // Results 147 and 121 get exactly one more ResetSettings; any other result, failures included,
    // goes on without a repeat.
    const auto reset = ADriver.ResetSettings();
    if (reset == 147 || reset == 121)
        ADriver.ResetSettings();
    // The result is not checked here; the journal in StatesThatNeedRecoveryAreReportedAndRecovered
    // shows this query still returning 121 after a successful reset.
    ADriver.GetECRStatus();
    // SetDate(ADate) only stores the date; the SetDate() with no argument sends it, and
    // ConfirmDate then sends the same date, as the date= fields of the journal show.
    ADriver.SetDate(ADate);
    if (const auto rc = ADriver.SetDate(); rc != 0)
        return rc;
    if (const auto rc = ADriver.ConfirmDate(); rc != 0)
        return rc;
    // A fixed time of 14:05:09 lets the journal line be compared exactly.
    ADriver.SetTime(TKassorTime{hours{14} + minutes{5} + seconds{9}});
    if (const auto rc = ADriver.SetTime(); rc != 0)
        return rc;
    // The last status query decides the result; 0 means the register has left the state that
    // needed recovery.
    return ADriver.GetECRStatus();
}

} // namespace

// Each state is started with --state. mode9 answers the status query with result 0 but mode 9,
// while the numeric states answer with that result code. Every state must reach mode 4 after
// Recover.
TEST_F(KassorDriver, StatesThatNeedRecoveryAreReportedAndRecovered)
{
    const std::vector<std::tuple<const char*, std::int32_t, std::int32_t>> states{
        {"mode9", 0, 9}, {"116", 116, 0}, {"120", 120, 0}, {"121", 121, 0}};
    for (const auto& [state, code, mode] : states) {
        auto& driver = Start({"--state", state});
        EXPECT_EQ(driver.GetECRStatus(), code) << state;
        if (code == 0) {
            EXPECT_EQ(driver.ECRMode(), mode);
        } else {
            EXPECT_FALSE(driver.ResultCodeDescription().empty());
        }
        EXPECT_EQ(Recover(driver, year{2025} / 3 / 14), 0) << state;
        EXPECT_EQ(driver.ECRMode(), 4);
    }
    // The journal is read after the loop, so it belongs to the last emulator, the one started in
    // state 121. Its lines are numbered from 1.
    const std::vector<std::string> journal{
        "1 GetECRStatus result=121",
        "2 ResetSettings result=0",
        "3 GetECRStatus result=121",
        "4 SetDate date=2025-03-14 result=0",
        "5 ConfirmDate date=2025-03-14 result=0",
        "6 SetTime time=14:05:09 result=0",
        "7 GetECRStatus result=0",
    };
    EXPECT_EQ(FEmulator->Journal(), journal);
}

TEST_F(KassorDriver, AnIncompleteSettingsResetIsRepeated)
{
    // The :1 count fails only the first ResetSettings. The direct call uses up that failure, and
    // Recover must then still finish from state 120.
    auto& driver = Start({"--state", "120", "--fail", "ResetSettings=147:1"});
    EXPECT_EQ(driver.ResetSettings(), 147);
    EXPECT_EQ(driver.ResultCodeDescription(), "Сброс настроек не завершён, повторите команду");
    EXPECT_EQ(Recover(driver, year{2025} / 1 / 31), 0);
}

TEST_F(KassorDriver, InjectedResultCodesReachTheCaller)
{
    // WriteTable is failed with no count and GetDeviceMetrics with :1; the second GetDeviceMetrics
    // returning 0 shows the count limits the failure to one call.
    auto& driver = Start({"--fail", "WriteTable=120", "--fail", "GetDeviceMetrics=77:1"});
    EXPECT_EQ(WriteInteger(16, 1, 3, 1), 120);
    EXPECT_EQ(driver.ResultCodeDescription(), "Ошибка памяти настроек, требуется сброс настроек");
    EXPECT_EQ(driver.GetDeviceMetrics(), 77);
    // Code 77 has no text of its own in these tests and is described as a device error carrying
    // its number.
    EXPECT_EQ(driver.ResultCodeDescription(), "Ошибка устройства 77");
    EXPECT_EQ(driver.GetDeviceMetrics(), 0);
    EXPECT_EQ(driver.ResultCodeDescription(), "Ошибок нет");
}

// --mute makes the emulator take commands and never answer; the journal records them with
// result=none, and the driver reports -1.
TEST_F(KassorDriver, ASilentRegisterGivesNoLinkWithinTheTimeout)
{
    auto& driver = Start({"--mute"});
    driver.SetTimeout(150);
    EXPECT_EQ(driver.GetDeviceMetrics(), -1);
    EXPECT_EQ(driver.ResultCodeDescription(), "Нет связи: ККТ не отвечает");
    // A count of 2 sends ReadSerialNumber twice in total. WaitForJournal(3) waits because the
    // emulator may log the second send after the driver has already given up.
    driver.SetCommandRetryCount(2);
    EXPECT_EQ(driver.ReadSerialNumber(), -1);
    EXPECT_EQ(FEmulator->WaitForJournal(3),
              (std::vector<std::string>{"1 GetDeviceMetrics result=none", "2 ReadSerialNumber result=none",
                                        "3 ReadSerialNumber result=none"}));
}

TEST_F(KassorDriver, ASlowAnswerTimesOutAndIsNotTakenForTheNextOne)
{
    // The answer comes 400 after the command, past the timeout of 100. The later ReadSerialNumber
    // must then get its own reply, not the late GetDeviceMetrics answer.
    auto& driver = Start({"--delay", "400"});
    driver.SetTimeout(100);
    EXPECT_EQ(driver.GetDeviceMetrics(), -1);
    driver.SetTimeout(5000);
    ASSERT_EQ(driver.ReadSerialNumber(), 0);
    // Without --family the emulator reports the serial number of the w family.
    EXPECT_EQ(driver.SerialNumber(), "00001770100042");
}

TEST_F(KassorDriver, ADroppedLinkIsReportedAndReopenedByTheNextCall)
{
    // --drop-after 1 closes the link after the first command, so the second call reports -2 and
    // the third opens a new link.
    auto& driver = Start({"--drop-after", "1"});
    EXPECT_EQ(driver.GetECRStatus(), 0);
    EXPECT_EQ(driver.GetECRStatus(), -2);
    EXPECT_EQ(driver.ResultCodeDescription(), "Нет связи: соединение разорвано");
    EXPECT_EQ(driver.GetECRStatus(), 0);
}

TEST_F(KassorDriver, ARetryRidesOverADroppedLink)
{
    auto& driver = Start({"--drop-after", "1"});
    // With two attempts, the ReadSerialNumber lost to the dropped link is sent again over a new
    // link; the emulator journals the lost one as result=none.
    driver.SetCommandRetryCount(2);
    EXPECT_EQ(driver.GetECRStatus(), 0);
    EXPECT_EQ(driver.ReadSerialNumber(), 0);
    EXPECT_EQ(FEmulator->Journal(),
              (std::vector<std::string>{"1 GetECRStatus result=0", "2 ReadSerialNumber result=none",
                                        "3 ReadSerialNumber result=0"}));
}

// Each case spoils one link setting on a fresh driver and expects -5, with a text that names the
// bad value.
TEST_F(KassorDriver, LinkSettingsThatMakeNoLinkAreReported)
{
    struct TCase {
        const char* Name;
        std::function<void(TKassor&)> Set;
        std::int32_t Code;
        const char* Text;
    };
    const std::vector<TCase> cases{
        {"address", [](TKassor& d) { d.SetIPAddress("kkt.local"); }, -5,
         "Неверные параметры связи: IP адрес \"kkt.local\""},
        {"port", [](TKassor& d) { d.SetTCPPort(70000); }, -5, "Неверные параметры связи: TCP порт 70000"},
        {"timeout", [](TKassor& d) { d.SetTimeout(0); }, -5, "Неверные параметры связи: таймаут 0"},
        {"connection type", [](TKassor& d) { d.SetConnectionType(3); }, -5,
         "Неверные параметры связи: тип подключения 3"},
        {"baud-rate code",
         [](TKassor& d) {
             // The baud-rate code is checked on the serial type, so the type is switched to 0
             // first; the probe below uses codes 0 to 9, and 10 is refused.
             d.SetConnectionType(0);
             d.SetBaudRate(10);
         },
         -5, "Неверные параметры связи: код скорости 10"},
    };
    for (const auto& c : cases) {
        auto& driver = Start();
        c.Set(driver);
        EXPECT_EQ(driver.GetDeviceMetrics(), c.Code) << c.Name;
        EXPECT_EQ(driver.ResultCodeDescription(), c.Text) << c.Name;
    }
}

// Changing the port while a link is open does not move the link. The next status still reaches the
// first emulator, and only after Disconnect does the driver open the new port.
TEST_F(KassorDriver, LinkPropertiesTakeEffectAfterDisconnect)
{
    auto& driver = Start();
    ASSERT_EQ(driver.GetECRStatus(), 0);
    const auto port = FEmulator->Port();
    TEmulatorProcess other;
    driver.SetTCPPort(other.Port());
    EXPECT_EQ(driver.GetECRStatus(), 0);
    // Two lines on the first emulator: the status calls before and after the port change.
    EXPECT_EQ(FEmulator->Journal().size(), 2u) << "the open link is kept";
    EXPECT_EQ(driver.Disconnect(), 0);
    EXPECT_EQ(driver.GetECRStatus(), 0);
    EXPECT_EQ(other.Journal().size(), 1u);
    EXPECT_NE(port, other.Port());
}

// Destroying the emulator leaves its port without a listener, so the connection fails with -3. The
// text is checked only by its prefix because it ends with the port number, which varies.
TEST_F(KassorDriver, NoRegisterOnThePortGivesACannotConnectCode)
{
    auto& driver = Start();
    const auto port = FEmulator->Port();
    FEmulator.reset();
    driver.SetTCPPort(port);
    EXPECT_EQ(driver.GetECRStatus(), -3);
    EXPECT_EQ(driver.ResultCodeDescription().rfind("Нет связи: не удалось подключиться к 127.0.0.1:", 0), 0u)
        << driver.ResultCodeDescription();
}

// For its --reboot-time of 700 the emulator refuses links. The poll makes up to 200 tries 25
// apart, waiting about 5 seconds in all.
TEST_F(KassorDriver, RebootGoesSilentAndTheRegisterAnswersAgain)
{
    auto& driver = Start({"--reboot-time", "700"});
    ASSERT_EQ(driver.RebootKKT(), 0);
    EXPECT_EQ(driver.GetECRStatus(), -3) << "the register takes no link while it restarts";

    // Poll as the wizard would; the emulator is back after its reboot time.
    std::int32_t rc = -3;
    for (int attempt = 0; attempt < 200 && rc != 0; ++attempt) {
        std::this_thread::sleep_for(milliseconds(25));
        rc = driver.GetECRStatus();
    }
    EXPECT_EQ(rc, 0);
    const auto journal = FEmulator->Journal();
    // Refused polls never reached the emulator, so its journal holds only the reboot and the
    // successful status.
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0], "1 RebootKKT result=0");
    EXPECT_EQ(journal[1], "2 GetECRStatus result=0");
}

// Replays a setup the wizard runs and checks that the emulator saw each write once, in order, with
// the value in the field's own type.
TEST_F(KassorDriver, JournalShowsExactlyWhatWasWrittenInOrder)
{
    auto& driver = Start({"--family", "w"});
    // RNDIS on a W register: row 2 of table 16, then table 21.
    ASSERT_EQ(driver.ResetECR(), 0);
    // Field 19 is written twice and the expected list keeps both writes, so the journal records
    // repeats rather than only the latest value.
    for (const auto& [field, value] : std::vector<std::pair<int, int>>{
             {1, 1},  {19, 1},  {24, 1080}, {3, 192}, {4, 168}, {5, 137}, {6, 111},  {11, 255}, {12, 255}, {13, 255},
             {14, 0}, {7, 192}, {8, 168},   {9, 137}, {10, 1},  {19, 1},  {20, 192}, {21, 168}, {22, 137}, {23, 1}})
        ASSERT_EQ(WriteValue(16, 2, field, value), 0) << field;
    // Fields 3 and 4 are written as integers and field 7 as text; field 9 goes through WriteValue,
    // so the field's own type decides.
    ASSERT_EQ(WriteInteger(21, 1, 3, 1), 0);
    ASSERT_EQ(WriteInteger(21, 1, 4, 7778), 0);
    ASSERT_EQ(WriteValue(21, 1, 9, 2), 0);
    ASSERT_EQ(WriteString(21, 1, 7, "Точка"), 0);
    ASSERT_EQ(driver.SaveParams(), 0);

    std::vector<std::string> writes;
    // Drops the GetFieldStruct lines that WriteValue adds and cuts off each sequence number,
    // leaving the reset, the writes and the save.
    for (const auto& line : FEmulator->Journal())
        if (line.find(" GetFieldStruct ") == std::string::npos)
            writes.push_back(line.substr(line.find(' ') + 1));
    const std::vector<std::string> expected{
        "ResetECR result=0",
        "WriteTable table=16 row=2 field=1 value=1 result=0",
        "WriteTable table=16 row=2 field=19 value=1 result=0",
        "WriteTable table=16 row=2 field=24 value=1080 result=0",
        "WriteTable table=16 row=2 field=3 value=192 result=0",
        "WriteTable table=16 row=2 field=4 value=168 result=0",
        "WriteTable table=16 row=2 field=5 value=137 result=0",
        "WriteTable table=16 row=2 field=6 value=111 result=0",
        "WriteTable table=16 row=2 field=11 value=255 result=0",
        "WriteTable table=16 row=2 field=12 value=255 result=0",
        "WriteTable table=16 row=2 field=13 value=255 result=0",
        "WriteTable table=16 row=2 field=14 value=0 result=0",
        "WriteTable table=16 row=2 field=7 value=192 result=0",
        "WriteTable table=16 row=2 field=8 value=168 result=0",
        "WriteTable table=16 row=2 field=9 value=137 result=0",
        "WriteTable table=16 row=2 field=10 value=1 result=0",
        "WriteTable table=16 row=2 field=19 value=1 result=0",
        "WriteTable table=16 row=2 field=20 value=192 result=0",
        "WriteTable table=16 row=2 field=21 value=168 result=0",
        "WriteTable table=16 row=2 field=22 value=137 result=0",
        "WriteTable table=16 row=2 field=23 value=1 result=0",
        "WriteTable table=21 row=1 field=3 value=1 result=0",
        "WriteTable table=21 row=1 field=4 value=7778 result=0",
        "WriteTable table=21 row=1 field=9 value=2 result=0",
        "WriteTable table=21 row=1 field=7 value=\"Точка\" result=0",
        "SaveParams result=0",
    };
    EXPECT_EQ(writes, expected);
}

namespace {

// The line speeds the wizard's serial probe tries, in its order, with the driver's codes.
// How long the driver waits for an answer that is to come, and at each speed of a probe.
constexpr std::int32_t AnswerMs = 5000;
// Every probed speed gets ProbeMs, so the seven wrong speeds tried before 9600 cost about 7
// seconds.
constexpr std::int32_t ProbeMs = 1000;

// Each pair is a line speed and its driver code; 9600 comes eighth, after seven speeds the
// emulator cannot hear.
const std::vector<std::pair<int, int>> ProbeSpeeds{{115200, 6}, {4800, 1},  {230400, 7}, {460800, 8}, {921600, 9},
                                                   {57600, 5},  {19200, 3}, {9600, 2},   {38400, 4},  {2400, 0}};

} // namespace

// Each serial test gets its own temporary folder, named by VANTREL_SERIAL_DIR, for the emulator to
// register its COM port in.
class KassorDriverSerial : public KassorDriver {
protected:
    // An emulator serving COM5 at ABaudrate, registered in a private serial folder, and a driver
    // set to that port at the driver code ABaudCode.
    TKassor& StartSerial(int ABaudrate, int ABaudCode, std::vector<std::string> AArguments = {})
    {
        // --com and --baud are appended after any arguments the caller gave.
        AArguments.insert(AArguments.end(), {"--com", "5", "--baud", std::to_string(ABaudrate)});
        auto& driver = Start(AArguments);
        // Start leaves the driver set up for TCP. It is switched here to COM5, and ABaudCode must
        // match ABaudrate for the register to answer.
        driver.SetConnectionType(0);
        driver.SetComNumber(5);
        driver.SetBaudRate(ABaudCode);
        driver.SetTimeout(1000);
        return driver;
    }

    // Members are built in declaration order, so the folder exists before its path is put into the
    // variable.
    TTempFolder FFolder;
    TEnvironmentVariable FSerialFolder{"VANTREL_SERIAL_DIR", FFolder.Path()};
};

// The default family w answers with model 200. After Disconnect, the next command opens the line
// again.
TEST_F(KassorDriverSerial, ReadsAndWritesOverTheSerialLine)
{
    auto& driver = StartSerial(9600, 2);
    ASSERT_EQ(driver.GetDeviceMetrics(), 0) << driver.ResultCodeDescription();
    EXPECT_EQ(driver.UModel(), 200);
    ASSERT_EQ(WriteInteger(16, 1, 3, 10), 0);
    ASSERT_EQ(WriteString(21, 1, 7, "Сеть"), 0);
    ASSERT_EQ(Read(16, 1, 3), 0);
    EXPECT_EQ(driver.ValueOfFieldInteger(), 10);
    ASSERT_EQ(Read(21, 1, 7), 0);
    EXPECT_EQ(driver.ValueOfFieldString(), "Сеть");
    EXPECT_EQ(driver.Disconnect(), 0);
    ASSERT_EQ(driver.ReadSerialNumber(), 0) << "the line opens again after Disconnect";
    EXPECT_EQ(driver.SerialNumber(), "00001770100042");
}

TEST_F(KassorDriverSerial, AWrongLineSpeedGetsNoAnswer)
{
    // Code 6 is 115200 in ProbeSpeeds, so the emulator running at 9600 hears nothing it can
    // decode; code 2, 9600, then gets an answer.
    auto& driver = StartSerial(9600, 6);
    driver.SetTimeout(150);
    EXPECT_EQ(driver.GetDeviceMetrics(), -1);
    EXPECT_EQ(driver.ResultCodeDescription(), "Нет связи: ККТ не отвечает");
    EXPECT_TRUE(FEmulator->Journal().empty()) << "nothing was heard at the wrong speed";
    // Disconnect comes first because the link settings are taken when the line is opened.
    driver.Disconnect();
    driver.SetBaudRate(2);
    driver.SetTimeout(AnswerMs);
    EXPECT_EQ(driver.GetDeviceMetrics(), 0);
}

TEST_F(KassorDriverSerial, AProbeOverTheTenSpeedsFindsTheRegistersSpeed)
{
    auto& driver = StartSerial(9600, 6);
    // Every speed gets the time an answer may take on a busy machine, the wrong ones included.
    driver.SetTimeout(ProbeMs);
    int found = 0;
    int misses = 0;
    for (const auto& [speed, code] : ProbeSpeeds) {
        // Each speed starts from a closed line so the new code is used when the line opens.
        driver.Disconnect();
        driver.SetBaudRate(code);
        if (driver.GetDeviceMetrics() != 0) {
            ++misses;
            continue;
        }
        ASSERT_EQ(driver.ReadSerialNumber(), 0);
        found = speed;
        break;
    }
    EXPECT_EQ(found, 9600);
    // The loop stops at the first speed that answers, so the misses are the seven speeds ahead of
    // 9600.
    EXPECT_EQ(misses, 7);
}

// COM6 has no registration in the private folder, so it cannot be opened and the result is -3.
TEST_F(KassorDriverSerial, AnAbsentPortIsUnavailable)
{
    auto& driver = StartSerial(9600, 2);
    driver.SetComNumber(6);
    EXPECT_EQ(driver.GetDeviceMetrics(), -3);
    EXPECT_EQ(driver.ResultCodeDescription().rfind("Нет связи: порт COM6 недоступен", 0), 0u)
        << driver.ResultCodeDescription();
}

TEST_F(KassorDriverSerial, TheLineIsSilentWhileTheRegisterRestarts)
{
    // A timeout of 100 first checks that the line is silent, giving -1. Then up to 50 polls of 200
    // each cover the reboot time of 600.
    auto& driver = StartSerial(115200, 6, {"--reboot-time", "600"});
    ASSERT_EQ(driver.RebootKKT(), 0);
    driver.SetTimeout(100);
    EXPECT_EQ(driver.GetECRStatus(), -1);
    driver.SetTimeout(200);
    std::int32_t rc = -1;
    for (int attempt = 0; attempt < 50 && rc != 0; ++attempt)
        rc = driver.GetECRStatus();
    EXPECT_EQ(rc, 0);
}

// A SIGKILL leaves the COM5 link in place. A new pseudo-terminal may get the name that link points
// at, and the driver must still report COM5 unavailable and write nothing into the new terminal.
TEST_F(KassorDriverSerial, ARegistrationLeftByAKilledEmulatorReachesNoOtherTerminal)
{
    auto& driver = StartSerial(9600, 2);
    ASSERT_EQ(driver.GetECRStatus(), 0);
    driver.Disconnect();
    FEmulator->Stop(SIGKILL);
    ASSERT_TRUE(std::filesystem::is_symlink(kktlink::SerialLinkPath(5))) << "a killed emulator cleans nothing up";

    // A terminal opened now may well get the number the emulator's line had.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);

    driver.SetTimeout(100);
    EXPECT_EQ(driver.GetECRStatus(), -3);
    EXPECT_EQ(driver.ResultCodeDescription().rfind("Нет связи: порт COM5 недоступен", 0), 0u)
        << driver.ResultCodeDescription();
    char byte = 0;
    EXPECT_LT(::read(master, &byte, 1), 0) << "the driver wrote into another terminal";
    ::close(slave);
    ::close(master);
}
