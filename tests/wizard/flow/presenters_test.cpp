// The pages' rules without a window: the driver version gate, the offers per family and the Wi-Fi
// module check, the address pages' rules, and what the progress page shows when the task ends. The
// register behind the driver is an in-process one on a manual clock.
#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FakeRegister.h"
#include "RecordingHost.h"
#include "core/Abort.h"
#include "core/OrvaneError.h"
#include "driver/KassorLib_TLB.h"
#include "engine/NetworkAdapterHelper.h"
#include "flow/AddressPresenter.h"
#include "flow/ConnectDevicePresenter.h"
#include "flow/SelectWifiModePresenter.h"
#include "flow/SelectWorkTypePresenter.h"
#include "flow/Texts.h"
#include "flow/WifiPointPresenter.h"
#include "flow/WorkProgressPresenter.h"

namespace {

// A page's flow over a controller of its own and a driver over the test's register; slow work runs
// inline and a failure it leaves comes back to the caller, as orvane-cli runs it.
class TTestHost final : public TRecordingHost {
public:
    // The controller belongs to the host. Every presenter built on the same host in one test
    // shares it, so a later page sees what an earlier one wrote.
    TController& Controller() override { return FController; }
    // Without UseDriver, Driver throws an EOrvaneError, and DriverAssigned returns false so a
    // presenter can check before asking.
    TKassor& Driver() override
    {
        if (!FDriver)
            throw EOrvaneError("Драйвер ККТ не установлен");
        return *FDriver;
    }
    bool DriverAssigned() override { return FDriver != nullptr; }

    // A driver over ARegister reporting AVersion.
    void UseDriver(TFakeRegister& ARegister, const TDriverVersion& AVersion = {5, 19, 0, 1100})
    {
        // Each call makes a new backend over the same register and sets the four version parts as
        // signed 32-bit values. A part above INT32_MAX becomes negative, which is how the gate's
        // 0xFFFFFFFF case is reported.
        auto Backend = ARegister.CreateBackend();
        Backend->SetProperty("DriverMajorVersion", static_cast<std::int32_t>(AVersion.Major));
        Backend->SetProperty("DriverMinorVersion", static_cast<std::int32_t>(AVersion.Minor));
        Backend->SetProperty("DriverRelease", static_cast<std::int32_t>(AVersion.Release));
        Backend->SetProperty("DriverBuild", static_cast<std::int32_t>(AVersion.Build));
        // The new driver replaces any earlier one, so one host can be reused with changing
        // versions.
        FDriver = std::make_unique<TKassor>(std::move(Backend));
    }

private:
    TController FController;
    std::unique_ptr<TKassor> FDriver;
};

// The clock is declared before the register because the register is built over it, and members are
// constructed in declaration order.
class Presenters : public ::testing::Test {
protected:
    platform::TManualClock FClock;
    TFakeRegister FRegister{FClock};
    TTestHost FHost;
};

TEST(DriverVersion, ComparedPartByPartAsNumbers)
{
    const struct {
        TDriverVersion Version;
        int Result;
    } Cases[] = {
        {{4, 13, 0, 594}, 0}, {{4, 13, 0, 593}, -1}, {{4, 14, 0, 0}, 1},
        {{5, 0, 0, 0}, 1},    {{4, 9, 9, 9999}, -1}, {{4, 13, 1, 0}, 1},
    };
    for (const auto& Case : Cases) {
        const auto Order = Case.Version <=> MinimumDriverVersion;
        // The three-way result is folded to -1, 0 or 1 to compare with the table.
        EXPECT_EQ(Order < 0 ? -1 : (Order > 0 ? 1 : 0), Case.Result) << DriverVersionText(Case.Version);
    }
}

TEST_F(Presenters, TheDriverVersionGate)
{
    const std::string Minimum = "4.13.0.594";
    const struct {
        TDriverVersion Version;
        bool Accepted;
    } Cases[] = {
        {{4, 13, 0, 594}, true},
        {{4, 13, 0, 595}, true},
        {{4, 13, 1, 0}, true},
        {{5, 0, 0, 0}, true},
        {{4, 13, 0, 593}, false},
        {{4, 12, 9, 9999}, false},
        {{3, 99, 99, 99}, false},
        // A part the driver reports as a negative number counts as the large unsigned one it is.
        {{0xFFFFFFFF, 0, 0, 0}, true},
    };
    // Each case uses a new page on the same host. The second UseDriver falls back to the default
    // version 5.19.0.1100, which checks that a second FormShow clears a notice left by the first.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(DriverVersionText(Case.Version));
        FHost.UseDriver(FRegister, Case.Version);
        TConnectDevicePresenter Page(FHost);
        Page.FormShow();
        EXPECT_EQ(FHost.NextEnabled, Case.Accepted);
        EXPECT_EQ(Page.View().InfoVisible, !Case.Accepted);
        EXPECT_EQ(Page.View().Info, Case.Accepted ? "" : texts::DriverTooOld(Minimum));
        // Shown again with a good driver, the notice goes.
        FHost.UseDriver(FRegister);
        Page.FormShow();
        EXPECT_FALSE(Page.View().InfoVisible);
        EXPECT_TRUE(FHost.NextEnabled);
    }

    // A separate host that never gets a driver. The page must spell out the missing-driver notice
    // with the minimum version and disable both Next and Settings.
    TTestHost NoDriver;
    TConnectDevicePresenter Page(NoDriver);
    Page.FormShow();
    EXPECT_EQ(Page.View().Info, "Внимание! Не установлен драйвер ФР\r\nДля корректной работы установите драйвер версии "
                                "не ниже 4.13.0.594 и перезапустите приложение");
    EXPECT_FALSE(NoDriver.NextEnabled);
    EXPECT_FALSE(NoDriver.SettingsEnabled);
}

// Each family's offered titles must come in this order. An unknown family gets no offers and an
// empty explanation; the test ties one emptiness to the other.
TEST_F(Presenters, EachFamilyIsOfferedItsInterfaces)
{
    const struct {
        TDeviceType Family;
        std::vector<std::string> Titles;
    } Cases[] = {
        {dtNXP, {"RNDIS", "Ethernet"}},
        {dtMH, {"NCM", "RNDIS", "Ethernet"}},
        {dtW, {"NCM", "RNDIS", "Ethernet", "Wi-Fi"}},
        {dtUnknown, {}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Family);
        std::vector<std::string> Titles;
        for (const auto& Choice : WorkTypeChoices(Case.Family))
            Titles.push_back(Choice.Title);
        EXPECT_EQ(Titles, Case.Titles);
        EXPECT_EQ(std::string(texts::OfferExplanation(Case.Family)).empty(), Case.Titles.empty());
    }
}

TEST_F(Presenters, WifiIsTakenOnlyWithAModule)
{
    FHost.UseDriver(FRegister);
    TSelectWorkTypePresenter Page(FHost);
    const struct {
        std::int32_t WifiState;
        bool Taken;
    } Cases[] = {{0, false}, {1, true}, {2, true}};
    // WorkType is reset each time, so a refused case shows that Next left it unchanged. Only state
    // 0 is refused here; 1 and 2 are taken.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.WifiState);
        FHost.Controller().WorkType = wtUnknown;
        FRegister.Tables[{21, 1, 5}] = Case.WifiState;
        // The register is a W one: the offer holds Wi-Fi.
        FHost.Controller().DeviceParams.SerialNumber = "0000077010000";
        // ShowOffers runs after the serial number is set, because the offers depend on it.
        Page.ShowOffers();
        Page.Select(wtWifi);
        ASSERT_EQ(Page.View().Selected, wtWifi);
        if (Case.Taken) {
            Page.Next();
            EXPECT_EQ(FHost.Controller().WorkType, wtWifi);
        } else {
            try {
                Page.Next();
                ADD_FAILURE() << "Wi-Fi taken without a module";
            } catch (const EOrvaneError& E) {
                EXPECT_STREQ(E.what(), "В данном устройстве отсутствует Wi-Fi модуль");
            }
            EXPECT_EQ(FHost.Controller().WorkType, wtUnknown);
        }
    }
    // Nothing chosen, or a type the family does not offer: a silent cancel.
    Page.Select(std::nullopt);
    EXPECT_THROW(Page.Next(), EAbort);
    // With the serial number cleared and a UIN set instead, the family has no Wi-Fi offer.
    // Select(wtWifi) then leaves nothing selected, and Next cancels silently.
    FHost.Controller().DeviceParams.SerialNumber = "";
    FHost.Controller().DeviceParams.UIN = "12" + std::string(7, '0');
    Page.ShowOffers();
    Page.Select(wtWifi);
    EXPECT_FALSE(Page.View().Selected);
    EXPECT_THROW(Page.Next(), EAbort);
}

// The address pages' view after their show handler, and after the engineer's moves.
struct TAddressCase {
    const char* Name;
    TAddressPageKind Kind;
    bool ModeChoice;
    bool Static;
    bool Proxy;
    bool ProxyEnabled;
};

TEST_F(Presenters, AddressPagesKeepTheProxyOnForUsbAndClearItForDhcp)
{
    // The two USB kinds start static with the proxy on and locked, and show address notes instead
    // of a mode choice. Ethernet offers the mode choice, starts static, and has the proxy off but
    // enabled.
    const TAddressCase Cases[] = {
        {"NCM", TAddressPageKind::akNCM, false, true, true, false},
        {"RNDIS", TAddressPageKind::akRNDIS, false, true, true, false},
        {"Ethernet", TAddressPageKind::akEthernet, true, true, false, true},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TAddressPresenter Page(FHost, Case.Kind);
        Page.FormShow();
        const auto& View = Page.View();
        EXPECT_EQ(View.ModeChoice, Case.ModeChoice);
        EXPECT_EQ(View.AddressNotes, !Case.ModeChoice);
        EXPECT_EQ(View.Static, Case.Static);
        EXPECT_EQ(View.Proxy, Case.Proxy);
        EXPECT_EQ(View.ProxyEnabled, Case.ProxyEnabled);
        EXPECT_EQ(View.Address, MakeIPAddress(192, 168, 137, 111));
        EXPECT_EQ(View.Mask, MakeIPAddress(255, 255, 255, 0));

        // USB networking cannot leave the proxy or go to DHCP.
        Page.SetProxy(false);
        Page.SetStatic(false);
        EXPECT_EQ(View.Proxy, Case.Proxy);
        // USB kinds end here: they have no DHCP path to check.
        if (!Case.ModeChoice) {
            EXPECT_TRUE(View.Static);
            continue;
        }
        Page.SetStatic(true);
        Page.SetProxy(true);
        EXPECT_TRUE(View.Proxy);
        // DHCP greys the addresses and clears the proxy; static gives the box back, unticked.
        Page.SetStatic(false);
        EXPECT_FALSE(View.AddressFieldsEnabled);
        EXPECT_FALSE(View.Proxy);
        EXPECT_FALSE(View.ProxyEnabled);
        // Ticking the proxy while on DHCP is ignored.
        Page.SetProxy(true);
        EXPECT_FALSE(View.Proxy);
        Page.SetStatic(true);
        EXPECT_TRUE(View.AddressFieldsEnabled && View.ProxyEnabled);
        // Going back to static enables the fields and the box, but does not tick the proxy again.
        EXPECT_FALSE(View.Proxy);
    }
}

// A gateway already in the controller's RNDIS record is not shown. FormShow puts the adapter's
// default address in its place.
TEST_F(Presenters, TheRndisGatewayIsTheAdaptersProposal)
{
    TAddressPresenter Page(FHost, TAddressPageKind::akRNDIS);
    FHost.Controller().RNDISParams.Gateway = MakeIPAddress(10, 9, 8, 7);
    Page.FormShow();
    EXPECT_EQ(IPAddressToStr(Page.View().Gateway), DefaultAdapterAddress());
}

TEST_F(Presenters, NextWritesTheRecordAndDefaultsRestoreTheFactoryValues)
{
    TAddressPresenter Page(FHost, TAddressPageKind::akEthernet);
    Page.FormShow();
    Page.SetStatic(true);
    Page.SetAddress(MakeIPAddress(10, 0, 0, 5));
    Page.SetMask(MakeIPAddress(255, 0, 0, 0));
    Page.SetGateway(MakeIPAddress(10, 0, 0, 1));
    Page.SetProxy(true);
    // Next copies the view into the controller's Ethernet record.
    Page.Next();
    const auto& P = FHost.Controller().EthernetParams;
    EXPECT_TRUE(P.isStatic && P.SocksEnabled);
    EXPECT_EQ(P.IP, MakeIPAddress(10, 0, 0, 5));
    EXPECT_EQ(P.Mask, MakeIPAddress(255, 0, 0, 0));
    EXPECT_EQ(P.Gateway, MakeIPAddress(10, 0, 0, 1));

    // SetDefaults restores the factory address, gateway and an unticked proxy. The values written
    // by the earlier Next are not what it shows.
    Page.SetDefaults();
    EXPECT_EQ(Page.View().Address, MakeIPAddress(192, 168, 137, 111));
    EXPECT_EQ(Page.View().Gateway, MakeIPAddress(192, 168, 137, 1));
    EXPECT_FALSE(Page.View().Proxy);

    // DHCP on Next: the record says so and the proxy goes.
    Page.SetStatic(false);
    Page.Next();
    EXPECT_FALSE(FHost.Controller().EthernetParams.isStatic);
    EXPECT_FALSE(FHost.Controller().EthernetParams.SocksEnabled);
}

TEST_F(Presenters, TheWifiPagesStartFromWhatTheRegisterHolds)
{
    FHost.UseDriver(FRegister);
    FHost.Controller().WorkType = wtWifi;
    FHost.Controller().DeviceParams.SerialNumber = "0000077010000";
    // The flag cell set to 1 and the four octet cells, written with values 10 to 13, are what make
    // the Wi-Fi address page start static at 10.11.12.13.
    FRegister.Tables[{16, 3, 1}] = std::int32_t{1};
    for (int Octet = 0; Octet < 4; ++Octet)
        FRegister.Tables[{16, 3, 3 + Octet}] = std::int32_t{10 + Octet};
    FRegister.Tables[{21, 1, 6}] = std::int32_t{WiFiModeAccessPoint};
    FRegister.Tables[{21, 1, 7}] = std::string("Касса 1");
    FRegister.Tables[{21, 1, 8}] = std::string("секрет");

    TAddressPresenter Addresses(FHost, TAddressPageKind::akWifi);
    Addresses.FormShow();
    EXPECT_TRUE(Addresses.View().Static);
    EXPECT_EQ(Addresses.View().Address, MakeIPAddress(10, 11, 12, 13));

    TSelectWifiModePresenter Modes(FHost);
    Modes.OnPageShow();
    // The mode page offers four choices, the last being the one that turns Wi-Fi off. The
    // selection starts from the mode the register holds.
    ASSERT_EQ(Modes.View().Choices.size(), 4u);
    EXPECT_EQ(Modes.View().Choices.back().Title, "Выключить Wi-Fi");
    EXPECT_EQ(Modes.View().Selected, WiFiModeAccessPoint);
    Modes.Select(WiFiModePowerSaving);
    Modes.Next();
    EXPECT_EQ(FHost.Controller().WiFiMode, WiFiModePowerSaving);

    TWifiPointPresenter Point(FHost);
    Point.FormShow();
    EXPECT_EQ(Point.View().Name, "Касса 1");
    EXPECT_EQ(Point.View().Password, "секрет");
    Point.SetName("Склад");
    // Only the name was changed, so the password written on Next is the one read from the
    // register.
    Point.Next();
    EXPECT_EQ(FHost.Controller().WifiParams.PointName, "Склад");
    EXPECT_EQ(FHost.Controller().WifiParams.PointPassword, "секрет");
}

// The register keeps a Wi-Fi name of 32 and a password of 64 bytes of UTF-8: Next refuses more, and
// bytes that are not UTF-8, before the confirmation, and keeps the controller's values.
TEST_F(Presenters, TheWifiPointPageRefusesWhatTheRegisterCannotKeep)
{
    // Sixteen two-byte letters are 32 bytes, the name's limit; one letter more makes 34 and is
    // refused. The limits count bytes, not characters.
    const std::string cyrillic16 = "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ";
    struct TCase {
        const char* What;
        std::string Name;
        std::string Password;
        std::optional<std::string> Error;
    };
    const std::vector<TCase> cases{
        {"both empty", "", "", std::nullopt},
        {"name of 32 ASCII bytes", std::string(32, 'n'), "p", std::nullopt},
        {"name of 33 ASCII bytes", std::string(33, 'n'), "p", texts::WifiTextTooLong(texts::WifiNameWhat, 32)},
        {"name of 16 two-byte letters", cyrillic16, "p", std::nullopt},
        {"name of 17 two-byte letters", cyrillic16 + "Ж", "p", texts::WifiTextTooLong(texts::WifiNameWhat, 32)},
        {"name not UTF-8", "Kassa\xff", "p", texts::WifiTextNotUtf8(texts::WifiNameWhat)},
        {"password of 64 bytes", "n", std::string(64, 'p'), std::nullopt},
        {"password of 65 bytes", "n", std::string(65, 'p'), texts::WifiTextTooLong(texts::WifiPasswordWhat, 64)},
        {"password not UTF-8", "n", "\xc3(", texts::WifiTextNotUtf8(texts::WifiPasswordWhat)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // The controller values are reset for each case, so a refusal can be seen to keep them.
        FHost.Controller().WifiParams.PointName = "before";
        FHost.Controller().WifiParams.PointPassword = "before";
        // The page is built without FormShow. Next checks whatever the setters put in the view.
        TWifiPointPresenter Point(FHost);
        Point.SetName(c.Name);
        Point.SetPassword(c.Password);
        if (!c.Error) {
            Point.Next();
            EXPECT_EQ(FHost.Controller().WifiParams.PointName, c.Name);
            EXPECT_EQ(FHost.Controller().WifiParams.PointPassword, c.Password);
            continue;
        }
        try {
            Point.Next();
            ADD_FAILURE() << "Next took it";
        } catch (const EOrvaneError& e) {
            // The refusal's message must match the text the page builds for that field and limit.
            EXPECT_EQ(e.what(), *c.Error);
        }
        EXPECT_EQ(FHost.Controller().WifiParams.PointName, "before");
        EXPECT_EQ(FHost.Controller().WifiParams.PointPassword, "before");
    }
}

TEST(ProgressOutcome, WhatThePageShowsWhenTheTaskHasEnded)
{
    const struct {
        bool Succeeded;
        TProgressOutcome Expected;
    } Cases[] = {
        {true,
         {"Успешно", "Настройка ККТ успешно завершена", clGreen, "", "Все шаги настройки ККТ успешно пройдены",
          clGreen}},
        {false, {"Ошибка", "Ошибка: ", clRed, "Нет связи", "Ошибка", clRed}},
    };
    for (const auto& Case : Cases) {
        // On success the message passed in is not shown: Info is empty. On failure it goes to
        // Info, while Result holds only the prefix and both colours turn red.
        const auto Outcome = ProgressOutcome(Case.Succeeded, "Нет связи");
        EXPECT_EQ(Outcome.Status, Case.Expected.Status);
        EXPECT_EQ(Outcome.Result, Case.Expected.Result);
        EXPECT_EQ(Outcome.ResultColor, Case.Expected.ResultColor);
        EXPECT_EQ(Outcome.Info, Case.Expected.Info);
        EXPECT_EQ(Outcome.Caption, Case.Expected.Caption);
        EXPECT_EQ(Outcome.CaptionColor, Case.Expected.CaptionColor);
    }
}

} // namespace
