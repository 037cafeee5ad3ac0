// Each page's show handler and Next against kkt-emulator, the address edit, and the adapter dialog.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gmock/gmock.h>

#include "WindowFixture.h"
#include "WindowTestSupport.h"
#include "engine/NetworkAdapterHelper.h"
#include "engine/untDriver.h"
#include "flow/AdapterDialogPresenter.h"
#include "qt/IPAddressEdit.h"
#include "qt/PageControls.h"
#include "qt/UiText.h"
#include "qt/fmuAdapterParamsDlg.h"
#include "qt/fmuCheckProxy.h"
#include "qt/fmuConnectDevice.h"
#include "qt/fmuSelectWifiMode.h"
#include "qt/fmuSelectWorkType.h"
#include "qt/fmuSetupEthernetParams.h"
#include "qt/fmuSetupRNDISParams.h"
#include "qt/fmuSetupWifiPoint.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Converts the label's text to UTF-8 so it compares directly with the UTF-8 literals in the cases
// below.
std::string Text(const QLabel* ALabel)
{
    return ALabel->text().toStdString();
}

// Collects every row's text in display order, so one vector equality checks both which options are
// offered and their order; an empty list gives an empty vector.
std::vector<std::string> Rows(const TChoiceList& AList)
{
    std::vector<std::string> Result;
    for (int I = 0; I < AList.count(); ++I)
        Result.push_back(AList.item(I)->text().toStdString());
    return Result;
}

// Falls back to an empty string when the list has no current item, which is how a refused family's
// empty work type list compares with the case's empty expectation.
std::string Selected(const TChoiceList& AList)
{
    return AList.currentItem() ? AList.currentItem()->text().toStdString() : std::string();
}

// Packs the label's palette colour as red in the low byte, then green, then blue, so it compares
// with TColor constants such as clGreen and clRed; pure red (255, 0, 0) gives 0x0000FF.
TColor ColorOf(const QLabel* ALabel)
{
    const QColor C = ALabel->palette().color(QPalette::WindowText);
    return static_cast<TColor>(C.red() | (C.green() << 8) | (C.blue() << 16));
}

using Pages = WizardWindow;

// A window font this much larger than the wizard's, as a wider family or a higher DPI gives.
constexpr int LargerWindowFontSize = 16;

TEST_F(Pages, DriverCheckOnTheFirstPage)
{
    const std::string Missing =
        "Внимание! Не установлен драйвер ФР\nДля корректной работы установите драйвер версии не ниже "
        "4.13.0.594 и перезапустите приложение";
    const std::string TooOld = "Внимание! Установленная версия драйвера ФР меньше минимальной\nДля корректной работы "
                               "необходима версия не ниже 4.13.0.594";
    // The cases straddle the minimum driver build: 593 is one below it and 594 is exactly it. An
    // empty version disables both Next and Settings, while a version that is too old still leaves
    // Settings usable.
    const struct {
        const char* Version;
        bool NextEnabled;
        bool SettingsEnabled;
        std::string Notice;
    } Cases[] = {
        {"", false, false, Missing},
        {"4.13.0.593", false, true, TooOld},
        {"4.13.0.594", true, true, ""},
        {"4.14.0.0", true, true, ""},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Version);
        TDriverConfigFile Config(Case.Version);
        FreeDriver();
        // A fresh window is built for each case because the first page checks the driver as the
        // window is shown.
        FMain = std::make_unique<TfmMain>();
        FMain->show();
        auto* Info = Page<TfmConnectDevice>().InfoLabel();
        EXPECT_EQ(FMain->NextButton()->isEnabled(), Case.NextEnabled);
        EXPECT_EQ(FMain->MenuButton()->isEnabled(), Case.SettingsEnabled);
        EXPECT_EQ(Info->isVisible(), !Case.Notice.empty());
        if (!Case.Notice.empty()) {
            EXPECT_EQ(Text(Info), Case.Notice);
        }
        EXPECT_THAT(FDialogs.Errors, IsEmpty());
        // The window is destroyed at the end of each iteration while Config is still alive, so
        // each window only ever sees its own case's file.
        FMain.reset();
    }
}

// The offered rows and the explanation depend on the family, and the stored work type is
// preselected only if the family offers it. For "mh" the stored Wi-Fi is not offered, so the first
// row, NCM, is selected. For "nxp" with no stored type, RNDIS, its first row, is selected.
TEST_F(Pages, WorkTypesOfferedByFamilyWithThePreviousChoicePreselected)
{
    const struct {
        const char* Family;
        TWorkType Previous;
        std::vector<std::string> Rows;
        std::string Selected;
        std::string Explanation;
        // The search page refuses it; the work type page, shown all the same, offers nothing.
        bool Refused = false;
    } Cases[] = {
        {"nxp",
         wtUnknown,
         {"RNDIS", "Ethernet"},
         "RNDIS",
         "*RNDIS обеспечивает TCP/IP соединение по USB интерфейсу\n*Ethernet требует наличия соответствующего интерфейса в настраиваемой ККТ"},
        {"mh",
         wtWifi,
         {"NCM", "RNDIS", "Ethernet"},
         "NCM",
         "*NCM и RNDIS обеспечивают TCP/IP соединение по USB интерфейсу\n*Ethernet требует наличия соответствующего интерфейса в настраиваемой ККТ"},
        {"w",
         wtEthernet,
         {"NCM", "RNDIS", "Ethernet", "Wi-Fi"},
         "Ethernet",
         "*NCM и RNDIS обеспечивают TCP/IP соединение по USB интерфейсу\n*Ethernet и Wifi требуют наличия соответствующего интерфейса в настраиваемой ККТ"},
        {"unknown", wtRNDIS, {}, "", "", true},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Family);
        Open({"--family", Case.Family, "--description", "ККТ-Тест", "--firmware", "3.0.1", "--firmware-date",
              "2021-03-05"});
        // The stored work type is set before the two Next clicks, so the work type page finds it
        // when it is shown.
        Controller().WorkType = Case.Previous;
        ClickNext();
        ClickNext();
        auto& P = Page<TfmSelectWorkType>();
        if (Case.Refused) {
            // An unsupported family keeps the wizard on the search page with one error, and the
            // COM port found by the search is still stored.
            EXPECT_EQ(Step(), TStep::stSearchDevice);
            EXPECT_THAT(FDialogs.Errors, ElementsAre("Данное устройство не поддерживается программой"));
            EXPECT_EQ(Controller().DeviceConnectionParams.ComPortNumber, FixtureComNumber);
            FDialogs.Errors.clear();
            // The work type page's show handler is called directly, so its labels and its empty
            // list are checked even for a family that was refused.
            FMain->Flow().Presenter(TStep::stSelectWorkType).OnPageShow();
            // The show handler starts work of its own, so the checks below wait until the flow is
            // no longer busy.
            ASSERT_TRUE(WaitWithEvents([this] { return !FMain->Flow().Busy(); }));
        } else {
            EXPECT_EQ(Step(), TStep::stSelectWorkType);
        }
        EXPECT_EQ(Rows(*P.List()), Case.Rows);
        EXPECT_EQ(Selected(*P.List()), Case.Selected);
        EXPECT_EQ(P.Explanation()->toPlainText().toStdString(), Case.Explanation);
        // The serial number comes from whatever the emulator reported and the controller stored,
        // so it is read back rather than written as a literal.
        EXPECT_EQ(Text(P.DeviceLabel()), "ККТ-Тест, зав. номер " + Controller().DeviceConnectionParams.SerialNumber);
        // The label rebuilds the --firmware-date argument as day.month.year, followed by the
        // firmware version in brackets.
        EXPECT_EQ(Text(P.FirmwareLabel()), "Версия прошивки: 05.03.2021 [3.0.1]");
        EXPECT_THAT(FDialogs.Errors, IsEmpty());
    }
}

TEST_F(Pages, EthernetDhcpClearsAndDisablesTheProxyAndDefaultsRestoreStatic)
{
    Open();
    // The stored proxy flag is on, so the page opens with the proxy box ticked alongside static
    // addressing.
    Controller().EthernetParams.SocksEnabled = true;
    ClickNext();
    ClickNext();
    Choose(*Page<TfmSelectWorkType>().List(), wtEthernet);
    ClickNext();
    ASSERT_EQ(Step(), TStep::stSetupEthernetParams);
    auto& P = Page<TfmSetupEthernetParams>();
    EXPECT_TRUE(P.StaticButton()->isChecked());
    EXPECT_TRUE(P.ProxyBox()->isChecked());

    // DHCP both unticks and disables the proxy box and the address fields. Going back to static
    // re-enables them but leaves the proxy unticked, so the earlier tick is not restored.
    P.DynamicButton()->click();
    EXPECT_FALSE(P.ProxyBox()->isChecked());
    EXPECT_FALSE(P.ProxyBox()->isEnabled());
    EXPECT_FALSE(P.AddressEdit()->isEnabled());
    EXPECT_FALSE(P.GatewayEdit()->isEnabled());
    P.StaticButton()->click();
    EXPECT_FALSE(P.ProxyBox()->isChecked());
    EXPECT_TRUE(P.ProxyBox()->isEnabled());
    EXPECT_TRUE(P.MaskEdit()->isEnabled());

    P.AddressEdit()->SetText("10.0.0.5");
    P.DynamicButton()->click();
    P.DefaultButton()->click();
    EXPECT_TRUE(P.StaticButton()->isChecked());
    EXPECT_TRUE(P.AddressEdit()->isEnabled());
    EXPECT_EQ(P.AddressEdit()->Text(), "192.168.137.111");
    EXPECT_EQ(P.MaskEdit()->Text(), "255.255.255.0");
    EXPECT_EQ(P.GatewayEdit()->Text(), "192.168.137.1");
    EXPECT_FALSE(P.ProxyBox()->isChecked());
    EXPECT_TRUE(P.ProxyBox()->isEnabled());
}

TEST_F(Pages, CancelOnTheConfirmationKeepsThePageAndTheStoredValues)
{
    Open();
    ClickNext();
    ClickNext();
    Choose(*Page<TfmSelectWorkType>().List(), wtEthernet);
    ClickNext();
    auto& P = Page<TfmSetupEthernetParams>();
    P.DynamicButton()->click();
    P.AddressEdit()->SetText("10.1.2.3");
    // The confirmation question is answered No.
    FDialogs.QueryAnswers = {false};
    ClickNext();
    EXPECT_EQ(Step(), TStep::stSetupEthernetParams);
    EXPECT_THAT(FDialogs.Queries, ElementsAre("Выбранные настройки будут применены к ККТ. \r\nПродолжить?"));
    EXPECT_THAT(FDialogs.Errors, IsEmpty());
    // The page's values are copied into EthernetParams before the confirmation, so a declined
    // setup still stores DHCP, the proxy that DHCP cleared, and the typed address.
    EXPECT_FALSE(Controller().EthernetParams.isStatic);
    EXPECT_FALSE(Controller().EthernetParams.SocksEnabled);
    EXPECT_EQ(IPAddressToStr(Controller().EthernetParams.IP), "10.1.2.3");
}

TEST_F(Pages, RndisGatewayIsTheProposedAdapterAddressAndTheProxyStaysTicked)
{
    Open({"--family", "nxp"});
    // Both stored values are ones the page overrides when it is shown.
    Controller().RNDISParams.Gateway = MakeIPAddress(10, 9, 8, 7);
    Controller().RNDISParams.SocksEnabled = false;
    ClickNext();
    ClickNext();
    ClickNext();
    ASSERT_EQ(Step(), TStep::stSetupRNDISParams);
    auto& P = Page<TfmSetupRNDISParams>();
    EXPECT_EQ(P.GatewayEdit()->Text(), DefaultAdapterAddress());
    EXPECT_TRUE(P.ProxyBox()->isChecked());
    EXPECT_FALSE(P.ProxyBox()->isEnabled());
    // No confirmation is asked on this path; Next writes both overrides back into RNDISParams and
    // moves to the proxy check.
    ClickNext();
    EXPECT_EQ(Step(), TStep::stCheckProxy);
    EXPECT_EQ(IPAddressToStr(Controller().RNDISParams.Gateway), DefaultAdapterAddress());
    EXPECT_TRUE(Controller().RNDISParams.SocksEnabled);
}

TEST_F(Pages, WifiModeAndNetworkAreReadFromTheRegister)
{
    Open();
    using namespace kktlink;
    // The Wi-Fi mode, network name and password are written straight into the emulated register's
    // communication table, and the test's session is closed before the wizard reads them through
    // its own pages.
    WriteTableValue(Driver(), stCommunication, CommunicationRow, cfWifiMode, WiFiModeAccessPoint);
    WriteTableString(Driver(), stCommunication, CommunicationRow, cfAccessPoint, "Магазин-1");
    WriteTableString(Driver(), stCommunication, CommunicationRow, cfAccessPointPassword, "secret");
    Driver().Disconnect();
    ClickNext();
    ClickNext();
    Choose(*Page<TfmSelectWorkType>().List(), wtWifi);
    ClickNext();
    ASSERT_EQ(Step(), TStep::stSelectWifiMode);
    // The mode page preselects the access-point row from the mode value read from the register.
    EXPECT_EQ(Selected(*Page<TfmSelectWifiMode>().List()), "Wi-Fi в режиме точки доступа (раздача Wi-Fi)");
    ClickNext();
    ASSERT_EQ(Step(), TStep::stSetupWifiPoint);
    auto& Point = Page<TfmSetupWifiPoint>();
    EXPECT_EQ(Point.NameEdit()->text().toStdString(), "Магазин-1");
    EXPECT_EQ(Point.PasswordEdit()->text().toStdString(), "secret");
    EXPECT_EQ(Point.PasswordEdit()->echoMode(), QLineEdit::Password);
    Point.NameEdit()->setText("Склад");
    // Declining the confirmation keeps the page, yet the edited name and the mode are already
    // stored in the controller.
    FDialogs.QueryAnswers = {false};
    ClickNext();
    EXPECT_EQ(Step(), TStep::stSetupWifiPoint);
    EXPECT_EQ(Controller().WifiParams.PointName, "Склад");
    EXPECT_EQ(Controller().WiFiMode, WiFiModeAccessPoint);
}

TEST_F(Pages, ProxyCheckReportsAndStartsTheService)
{
    const struct {
        const char* Name;
        bool Installed;
        const char* State;
        const char* Final;
        const char* InstalledText;
        TColor InstalledColor;
        const char* StartedText;
        TColor StartedColor;
        bool Recommendation;
    } Cases[] = {
        {"running", true, "active", "active", "Служба ferrolink установлена", clGreen, "Служба ferrolink запущена",
         clGreen, false},
        {"stopped", true, "inactive", "active", "Служба ferrolink установлена", clGreen, "Служба ferrolink запущена",
         clGreen, false},
        {"fails to start", true, "inactive", "failed", "Служба ferrolink установлена", clGreen,
         "Не удалось запустить службу ferrolink. Переустановите приложение", clRed, false},
        {"not installed", false, "inactive", "active", "Служба ferrolink не установлена", clRed,
         "Служба ferrolink не запущена", clRed, true},
    };
    Open();
    bool Started = false; // an accepted start enables the service, and that stays
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        FSystemctl.SetInstalled(Case.Installed);
        FSystemctl.SetState(Case.State);
        FSystemctl.StartsAs(2, Case.Final);
        // Each case starts from Home, so the check page is shown anew and reads the systemctl
        // state set just above.
        ClickHome();
        ClickNext();
        ClickNext();
        Choose(*Page<TfmSelectWorkType>().List(), wtRNDIS);
        ClickNext();
        ClickNext();
        ASSERT_EQ(Step(), TStep::stCheckProxy);
        auto& P = Page<TfmCheckProxy>();
        EXPECT_EQ(Text(P.InstalledLabel()), Case.InstalledText);
        EXPECT_EQ(ColorOf(P.InstalledLabel()), Case.InstalledColor);
        EXPECT_EQ(Text(P.StartedLabel()), Case.StartedText);
        EXPECT_EQ(ColorOf(P.StartedLabel()), Case.StartedColor);
        EXPECT_EQ(P.RecommendationLabel()->isVisible(), Case.Recommendation);
        // Back stays disabled on the check page in every case, and Next stays enabled even when
        // the service is not installed.
        EXPECT_FALSE(FMain->PrevButton()->isEnabled());
        EXPECT_TRUE(FMain->NextButton()->isEnabled());
        // Worked through the cases: "running" needs no start, so the value stays false; "stopped"
        // gets an accepted start and becomes true; the last two cases keep it true because nothing
        // disables the service again.
        Started = Started || (Case.Installed && std::string(Case.State) == "inactive");
        EXPECT_EQ(FSystemctl.Enabled(), Started);
    }
}

TEST(IPAddressEdit, OctetsOutOfRangeAreRefusedAsTyped)
{
    TIPAddressEdit Edit(nullptr, "ip");
    Edit.show();
    // A field refuses any key that is not a digit or that would push its value past 255. "300"
    // keeps "30" because 300 is more than 255, "256" keeps "25", "255" is accepted, and "-" and
    // "a" are dropped.
    const struct {
        const char* Typed;
        const char* Kept;
    } Cases[] = {{"300", "30"}, {"256", "25"}, {"255", "255"}, {"1a2", "12"}, {"-1", "1"}, {"0", "0"}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Typed);
        auto* Field = Edit.Field(1);
        Field->clear();
        Field->setFocus();
        QTest::keyClicks(Field, QString::fromLatin1(Case.Typed));
        EXPECT_EQ(Field->text().toStdString(), Case.Kept);
    }
    // SetText refuses a whole address with an octet above 255 and returns false.
    EXPECT_FALSE(Edit.SetText("1.2.3.256"));
    EXPECT_TRUE(Edit.SetText("10.20.30.40"));
    EXPECT_EQ(Edit.Text(), "10.20.30.40");

    // The parser rejects an empty octet, a wrong octet count, an out-of-range value, letters,
    // trailing spaces, and "0001" even though its value would be 1.
    for (const char* Bad : {"", "1.2.3", "1.2.3.4.5", "1..3.4", "1.2.3.1000", "a.b.c.d", "1.2.3.4 ", "0001.2.3.4"})
        EXPECT_FALSE(StrToIPAddress(Bad)) << Bad;
    // An all-zero address parses, so a failed parse can be told apart from the zero address.
    EXPECT_EQ(StrToIPAddress("0.0.0.0"), MakeIPAddress(0, 0, 0, 0));
}

TEST(AdapterDialog, ProposalCustomChoiceAndCancel)
{
    TScriptedDialogs Dialogs;
    const std::string Proposal = DefaultAdapterAddress();
    std::string IP;
    std::string Mask;

    // Each ModalAction script acts on the dialog that ExecuteAdapterParamsDlg opens and returns
    // the result that the call then reports.
    Dialogs.ModalAction = [&](QDialog& ADialog) {
        auto& D = static_cast<TfmAdapterParamsDlg&>(ADialog);
        ADialog.show();
        // The option's text may contain a line break, so breaks are turned into spaces before it
        // is compared with the proposal.
        EXPECT_EQ(D.rbDefault->text().replace(u'\n', u' ').toStdString(),
                  "Сконфигурировать адаптер параметрами по умолчанию  (IP:" + Proposal + ")");
        EXPECT_EQ(D.ipStatic->Text(), Proposal);
        // With the default option chosen, the address edit shows the proposal and cannot be
        // edited.
        EXPECT_FALSE(D.ipStatic->isEnabled());
        D.btnApply->click();
        return D.result();
    };
    // Applying the default writes the proposal and a /24 mask into IP and Mask.
    EXPECT_EQ(ExecuteAdapterParamsDlg(IP, Mask), AdapterDialogApply);
    EXPECT_EQ(IP, Proposal);
    EXPECT_EQ(Mask, "255.255.255.0");

    Dialogs.ModalAction = [&](QDialog& ADialog) {
        auto& D = static_cast<TfmAdapterParamsDlg&>(ADialog);
        D.rbCustom->click();
        // Choosing the custom option enables the address edit, and what is typed is returned as
        // given.
        EXPECT_TRUE(D.ipStatic->isEnabled());
        D.ipStatic->SetText("10.0.0.1");
        D.ipMask->SetText("255.255.0.0");
        D.btnApply->click();
        return D.result();
    };
    EXPECT_EQ(ExecuteAdapterParamsDlg(IP, Mask), AdapterDialogApply);
    EXPECT_EQ(IP, "10.0.0.1");
    EXPECT_EQ(Mask, "255.255.0.0");

    // Typing a custom address and going back to the default option yields the proposal.
    Dialogs.ModalAction = [&](QDialog& ADialog) {
        auto& D = static_cast<TfmAdapterParamsDlg&>(ADialog);
        D.rbCustom->click();
        D.ipStatic->SetText("10.0.0.1");
        D.rbDefault->click();
        EXPECT_FALSE(D.ipMask->isEnabled());
        D.btnApply->click();
        return D.result();
    };
    EXPECT_EQ(ExecuteAdapterParamsDlg(IP, Mask), AdapterDialogApply);
    EXPECT_EQ(IP, Proposal);

    // Enter without moving the focus presses Cancel.
    Dialogs.ModalAction = [&](QDialog& ADialog) {
        ADialog.show();
        QTest::keyClick(&ADialog, Qt::Key_Return);
        return ADialog.result();
    };
    // The Return key ends the dialog with Cancel, and the call reports that.
    EXPECT_EQ(ExecuteAdapterParamsDlg(IP, Mask), AdapterDialogCancel);
}

// A larger window font must not clip a button's text: every button is at least as wide as its
// text with the style's padding needs.
TEST(AdapterDialog, ButtonsHoldTheirTextsAtALargerWindowFont)
{
    // The application font is saved and later restored, and the dialog is destroyed inside the
    // inner block, so the larger font affects only this check.
    const QFont Before = QApplication::font();
    QApplication::setFont(UiFont("Tahoma", LargerWindowFontSize));
    {
        TAdapterDialogPresenter Presenter("192.168.137.1");
        TfmAdapterParamsDlg Dialog(Presenter);
        for (const auto* Button : Dialog.findChildren<QPushButton*>())
            EXPECT_GE(Button->width(), Button->sizeHint().width()) << Button->text().toStdString();
    }
    QApplication::setFont(Before);
}

// The failure details and the work type's explanation are read-only text boxes under labels of the
// same column: their text starts where the label's does.
TEST(PageControls, AMemosTextStartsWhereALabelsDoes)
{
    // Both widgets are placed at the same x column and use the same font, so any difference comes
    // only from their inner margins.
    constexpr int Column = 16;
    const QFont Font = UiFont("Arial", 16, true);
    QWidget Parent;
    auto* Label = MakeLabel(&Parent, "lblResult", "Ошибка: ", Font);
    Label->setGeometry(Column, 10, 300, 24);
    auto* Memo = MakeMemo(&Parent, "memInfo", Font);
    Memo->setGeometry(Column, 40, 300, 80);
    Memo->setPlainText(QStringLiteral("Ошибка 14"));
    Parent.resize(400, 200);
    Parent.show();
    // Handles the pending show and layout events so the geometries and the cursor rectangle are
    // final before they are measured.
    QApplication::processEvents();

    // The label's text starts at its x plus its contents margin. The memo's text starts at its
    // cursor's left edge, mapped from the viewport into the parent's coordinates. One pixel of
    // difference is allowed.
    const int LabelText = Label->x() + Label->contentsRect().x();
    const int MemoText = Memo->viewport()->mapTo(&Parent, Memo->cursorRect().topLeft()).x();
    EXPECT_NEAR(LabelText, MemoText, 1);
}

} // namespace
