// The fiscal driver binding through its COM backend against the test driver
// (tools/kassor-com-server), which scripts/test-windows.sh registers as Vantrel.KassorTest before
// it runs this program. Every driver object of the process reaches the test driver's one
// in-process register.
#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "DeviceIdentity.h"
#include "KassorValueText.h"
#include "core/OrvaneError.h"
#include "driver/KassorComBackend_win32.h"
#include "driver/KassorLib_TLB.h"
#include "kktlink/RegisterTables.h"
#include "platform/ComInit.h"
#include "platform/WideText_win32.h"

using namespace std::chrono;

namespace {

// Each test uses a fixture that starts single-threaded COM and creates FDriver, a TKassor over a
// TKassorComBackend bound to TestProgId. Some tests call the backend directly to set and read
// properties or to invoke methods by name. All driver objects share the test driver's single
// register, so a value written through one object can be read through another. Registry and
// environment settings made through the two guard classes hold only while the guard lives.
// Register-side results come back as integer codes, with ResultCodeDescription giving their text.
// Rejected calls raise EOrvaneError, which ErrorOf turns into an optional message.
constexpr const char* TestProgId = "Vantrel.KassorTest";
constexpr const char* TestDriverDescription = "Тестовый драйвер ККТ Vantrel (эмулятор в процессе)";
constexpr std::int32_t ModeReady = 4;

// The message of the EOrvaneError that AAction raises; nothing when it raises none.
std::optional<std::string> ErrorOf(const std::function<void()>& AAction)
{
    // Only EOrvaneError is caught; any other exception propagates and fails the test.
    try {
        AAction();
    } catch (const EOrvaneError& e) {
        return e.what();
    }
    return std::nullopt;
}

// The driver's ProgID setting for the life of the guard; it is removed again at the end.
class TProgIdSetting {
public:
    // The value is written under HKEY_LOCAL_MACHINE, so the process needs write access to that
    // key. The byte count includes the terminating wide null of the REG_SZ data.
    explicit TProgIdSetting(const std::string& AProgId)
    {
        const auto text = platform::Utf8ToWide(AProgId);
        EXPECT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, Key, Value, REG_SZ, text.c_str(),
                                  static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    // Deletes the value instead of restoring an earlier one, and ignores the result of the call.
    ~TProgIdSetting() { RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, Key, Value); }
    TProgIdSetting(const TProgIdSetting&) = delete;
    TProgIdSetting& operator=(const TProgIdSetting&) = delete;

private:
    // The key from which a default-constructed TKassor takes its ProgID, as
    // TheDriverIsTheOneTheSettingNames shows.
    static constexpr const wchar_t* Key = L"SOFTWARE\\Vantrel\\KKT";
    static constexpr const wchar_t* Value = L"DriverProgID";
};

class KassorCom : public ::testing::Test {
protected:
    // Each call makes an independent driver object, yet they all reach the same register of the
    // test driver.
    std::unique_ptr<TKassor> NewDriver()
    {
        return std::make_unique<TKassor>(std::make_unique<TKassorComBackend>(TestProgId));
    }

    // Sets the table, row and field that the next ReadTable or WriteTable acts on.
    void Address(TKassor& ADriver, std::int32_t ATable, std::int32_t ARow, std::int32_t AField)
    {
        ADriver.SetTableNumber(ATable);
        ADriver.SetRowNumber(ARow);
        ADriver.SetFieldNumber(AField);
    }

    // Declared first: COM outlives every driver object of the test.
    platform::TComInit FCom{platform::caSingleThreaded};
    // Members are built in declaration order and destroyed in reverse order, which is why this
    // member comes after FCom.
    std::unique_ptr<TKassor> FDriver = NewDriver();
};

// Round trips through the backend without a TKassor. Each value is set, read back and compared as
// typed text, so an int 0 and a bool false can never pass for each other.
TEST_F(KassorCom, PropertiesOfEveryTypeCrossBothWays)
{
    TKassorComBackend backend(TestProgId);
    // The cases cover a negative int, the largest int32, both bool values, Cyrillic text with a
    // symbol outside the Basic Multilingual Plane, an empty string, a leap day, a date before
    // 1900, and times at both ends of the day. Date and Time are each set twice, and every value
    // is read back right after it is set.
    const std::pair<const char*, TKassorValue> cases[] = {
        {"Timeout", std::int32_t{-7}},
        {"TCPPort", std::int32_t{2147483647}},
        {"UseIPAddress", false},
        {"OFDExchangeSuspended", true},
        {"IPAddress", std::string{"Касса №1: ёЁ, €, 😀"}},
        {"ValueOfFieldString", std::string{}},
        {"Date", TKassorDate{2024y / February / 29}},
        {"Date", TKassorDate{1899y / December / 29}},
        {"Time", TKassorTime{23h + 59min + 59s}},
        {"Time", TKassorTime{0s}},
    };
    for (const auto& [name, value] : cases) {
        backend.SetProperty(name, value);
        EXPECT_EQ(KassorValueText(backend.GetProperty(name)), KassorValueText(value)) << name;
    }
    EXPECT_EQ(KassorValueText(backend.GetProperty("DriverDescription")),
              KassorValueText(std::string{TestDriverDescription}));
}

TEST_F(KassorCom, MethodsFillTheirOutputs)
{
    const auto identity = kktemu::DefaultIdentity(kktemu::TDeviceFamily::dfW);
    auto& driver = *FDriver;
    driver.SetConnectionType(ctTCP);
    // Password 30 is accepted here, while the result-code test shows that 31 is refused.
    driver.SetPassword(30);

    ASSERT_EQ(driver.GetDeviceMetrics(), 0) << driver.ResultCodeDescription();
    EXPECT_EQ(driver.UDescription(), identity.Description);
    EXPECT_EQ(driver.UModel(), identity.ModelCode);

    ASSERT_EQ(driver.GetECRStatus(), 0) << driver.ResultCodeDescription();
    EXPECT_EQ(driver.ECRMode(), ModeReady);
    EXPECT_EQ(driver.ECRSoftVersion(), identity.FirmwareVersion);
    // The identity stores the year, month and day as plain numbers, so they are assembled into a
    // calendar date to compare with the driver's value.
    EXPECT_EQ(driver.ECRSoftDate(),
              (TKassorDate{year{identity.FirmwareDate.Year}, month{static_cast<unsigned>(identity.FirmwareDate.Month)},
                           day{static_cast<unsigned>(identity.FirmwareDate.Day)}}));
    EXPECT_EQ(driver.ECRBuild(), identity.FirmwareBuild);

    ASSERT_EQ(driver.ReadSerialNumber(), 0);
    EXPECT_EQ(driver.SerialNumber(), identity.SerialNumber);

    driver.SetModelParamNumber(72);
    ASSERT_EQ(driver.ReadModelParamValue(), 0);
    EXPECT_EQ(driver.ModelParamValue(), identity.OfdServerTable);
    // The description follows the last call, here the successful read of model parameter 72.
    EXPECT_EQ(driver.ResultCodeDescription(), "Ошибок нет");
}

// Each case runs on a fresh driver, so no setting from an earlier case carries over. The last case
// shows that a success after a failure brings the description back to no errors.
TEST_F(KassorCom, ResultCodesComeWithTheirDescriptions)
{
    const struct {
        const char* Case;
        std::function<std::int32_t(TKassor&)> Call;
        std::int32_t Code;
        const char* Description;
    } cases[] = {
        {"a table that is not there",
         [&](TKassor& D) {
             Address(D, 99, 1, 1);
             return D.ReadTable();
         },
         4, "Некорректный номер таблицы"},
        {"a model parameter that is not there",
         [](TKassor& D) {
             D.SetModelParamNumber(9999);
             return D.ReadModelParamValue();
         },
         10, "Неизвестный параметр модели"},
        {"a wrong password",
         [](TKassor& D) {
             D.SetPassword(31);
             return D.GetECRStatus();
         },
         3, "Неверный пароль"},
        {"link settings that make no link",
         [](TKassor& D) {
             // A bad link gives a negative code, while the register's own refusals in the cases
             // above give positive codes.
             D.SetConnectionType(3);
             return D.GetECRStatus();
         },
         -5, "Неверные параметры связи: тип подключения 3"},
        {"success after a failure",
         [&](TKassor& D) {
             Address(D, 99, 1, 1);
             D.ReadTable();
             return D.GetECRStatus();
         },
         0, "Ошибок нет"},
    };
    for (const auto& c : cases) {
        auto driver = NewDriver();
        EXPECT_EQ(c.Call(*driver), c.Code) << c.Case;
        EXPECT_EQ(driver->ResultCodeDescription(), c.Description) << c.Case;
    }
}

TEST_F(KassorCom, CyrillicTextGoesIntoTheRegisterAndComesBack)
{
    const std::string name = "Точка Ёжик-5";
    auto& writer = *FDriver;
    // The same table, row and field on both objects; the access point field is read through the
    // string value.
    Address(writer, kktlink::stCommunication, kktlink::CommunicationRow, kktlink::cfAccessPoint);
    writer.SetValueOfFieldString(name);
    ASSERT_EQ(writer.WriteTable(), 0) << writer.ResultCodeDescription();

    // Another driver object: the text is read back from the register, not from the writer's properties.
    auto reader = NewDriver();
    Address(*reader, kktlink::stCommunication, kktlink::CommunicationRow, kktlink::cfAccessPoint);
    ASSERT_EQ(reader->ReadTable(), 0) << reader->ResultCodeDescription();
    EXPECT_TRUE(reader->FieldType());
    EXPECT_EQ(reader->ValueOfFieldString(), name);
}

// Backend calls that the driver rejects raise EOrvaneError, and each message starts with a fixed
// text. For a value of the wrong type only that prefix is fixed.
TEST_F(KassorCom, ACallThatRaisesGivesTheDriversText)
{
    TKassorComBackend backend(TestProgId);
    const struct {
        const char* Case;
        std::function<void()> Call;
        const char* Text; // the message starts with it
    } cases[] = {
        {"a read-only property put", [&] { backend.SetProperty("UModel", std::int32_t{5}); },
         "Свойство UModel драйвера ККТ только для чтения"},
        {"a property not there", [&] { backend.GetProperty("NoSuchProperty"); },
         "У драйвера ККТ нет свойства NoSuchProperty"},
        {"a method not there", [&] { backend.Invoke("NoSuchMethod"); }, "У драйвера ККТ нет метода NoSuchMethod"},
        {"a value of the wrong type", [&] { backend.SetProperty("Timeout", std::string{"много"}); },
         "Ошибка вызова Timeout драйвера ККТ: "},
    };
    for (const auto& c : cases) {
        const auto error = ErrorOf(c.Call);
        ASSERT_TRUE(error) << c.Case;
        EXPECT_EQ(error->rfind(c.Text, 0), 0u) << c.Case << ": " << *error;
    }
    // After four raised errors, the same backend object can still invoke a method and get 0.
    EXPECT_EQ(backend.Invoke("GetECRStatus"), 0) << "the driver object still works after its errors";
}

TEST_F(KassorCom, TheDriverIsTheOneTheSettingNames)
{
    {
        // The inner block removes this value before the next guard writes the test ProgID.
        const TProgIdSetting setting("Vantrel.NoSuchDriver");
        EXPECT_EQ(ErrorOf([] { TKassor driver; }),
                  "Драйвер ККТ не установлен: не зарегистрирован объект Vantrel.NoSuchDriver");
    }
    const TProgIdSetting setting(TestProgId);
    TKassor driver;
    EXPECT_EQ(driver.DriverDescription(), TestDriverDescription);
}

// An environment variable of the process, as the checks set the test driver's behaviour with it;
// removed again at the end.
class TEnvironmentSetting {
public:
    // Keeps the pointer, not a copy of the name, so AName must outlive the guard; the string
    // literals used here do.
    TEnvironmentSetting(const wchar_t* AName, const wchar_t* AValue) : FName(AName)
    {
        SetEnvironmentVariableW(AName, AValue);
    }
    // A null value deletes the variable instead of restoring any earlier value.
    ~TEnvironmentSetting() { SetEnvironmentVariableW(FName, nullptr); }
    TEnvironmentSetting(const TEnvironmentSetting&) = delete;
    TEnvironmentSetting& operator=(const TEnvironmentSetting&) = delete;

private:
    const wchar_t* FName;
};

// The driver is created after the variable is set. Without the variable, or with fewer than four
// numbers in it, the test driver reports 5.19.0.1100.
TEST_F(KassorCom, TheTestDriverReportsTheVersionItIsGiven)
{
    struct TCase {
        const wchar_t* Given; // none: the variable is not set
        std::array<std::int32_t, 4> Reported;
    };
    const TCase cases[] = {
        {nullptr, {5, 19, 0, 1100}},
        {L"4.13.0.593", {4, 13, 0, 593}},
        {L"4.9.9.9999", {4, 9, 9, 9999}},
        // Not four numbers: the defaults stay.
        {L"4.13", {5, 19, 0, 1100}},
    };
    for (const auto& c : cases) {
        // The optional holds a guard only for cases that give a value, and it unsets the variable
        // at the end of each iteration.
        std::optional<TEnvironmentSetting> version;
        if (c.Given)
            version.emplace(L"VANTREL_TEST_DRIVER_VERSION", c.Given);
        const auto driver = NewDriver();
        const std::array<std::int32_t, 4> reported{driver->DriverMajorVersion(), driver->DriverMinorVersion(),
                                                   driver->DriverRelease(), driver->DriverBuild()};
        EXPECT_EQ(reported, c.Reported) << (c.Given ? platform::WideToUtf8(c.Given) : "(not set)");
    }
}

// VANTREL_TEST_DRIVER_FAIL names one command and the code it returns, and
// VANTREL_TEST_DRIVER_OFFLINE makes status calls fail. Once both variables are gone, the same
// object reads the serial number again.
TEST_F(KassorCom, TheTestDriversRegisterFailsOrGoesAwayWhenTold)
{
    auto& driver = *FDriver;
    {
        const TEnvironmentSetting failing(L"VANTREL_TEST_DRIVER_FAIL", L"ReadSerialNumber=14");
        EXPECT_EQ(driver.ReadSerialNumber(), 14);
        EXPECT_EQ(driver.ResultCodeDescription(), "Команда недопустима в этом режиме");
        EXPECT_EQ(driver.GetECRStatus(), 0) << "only the named command fails";
        driver.Disconnect();
    }
    {
        const TEnvironmentSetting offline(L"VANTREL_TEST_DRIVER_OFFLINE", L"1");
        EXPECT_NE(driver.GetECRStatus(), 0);
        driver.Disconnect();
    }
    EXPECT_EQ(driver.ReadSerialNumber(), 0) << "the register is back";
    driver.Disconnect();
}

// Runs twice, each time on a new thread. With its own single-threaded COM the driver works;
// without it, creating the backend raises an error that names the ProgID. The fixture's COM on the
// main thread does not cover the worker thread.
TEST_F(KassorCom, EachThreadHoldsCOMForItsOwnDriver)
{
    for (const bool withCom : {true, false}) {
        std::optional<std::string> error;
        // -100 stays in place if GetECRStatus is never reached.
        std::int32_t status = -100;
        std::thread([&] {
            std::optional<platform::TComInit> com;
            if (withCom)
                com.emplace(platform::caSingleThreaded);
            // ErrorOf catches the exception inside the thread, so it never escapes the thread
            // function, where it would terminate the process.
            error = ErrorOf([&] {
                TKassor driver(std::make_unique<TKassorComBackend>(TestProgId));
                status = driver.GetECRStatus();
            });
        }).join();
        if (withCom) {
            EXPECT_EQ(error, std::nullopt);
            EXPECT_EQ(status, 0);
        } else {
            ASSERT_TRUE(error) << "a thread without COM gets an error, not a driver";
            EXPECT_NE(error->find("Vantrel.KassorTest"), std::string::npos) << *error;
        }
    }
}

} // namespace
