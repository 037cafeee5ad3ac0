#include "qt/SetupAddressPage.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "qt/IPAddressEdit.h"
#include "qt/PageControls.h"
#include "qt/fmuCheckProxy.h"
#include "qt/fmuSetupWifiPoint.h"
#include "qt/fmuWorkProgress.h"
#include "engine/NetworkAdapterHelper.h"
#include "engine/untDriver.h"
#include "qt/UiText.h"
#include "qt/UserDialogs.h"

namespace {

constexpr int PageWidth = 600;
constexpr int PageHeight = 290;
constexpr int Left = 40;
constexpr int EditLeft = 150;
constexpr int EditWidth = 170;
constexpr int NoteLeft = EditLeft + EditWidth + 10;
constexpr int RowHeight = 34;
constexpr int ModeTop = 12;
constexpr int ModeRowHeight = 26;
constexpr int LabelHeight = 24;
constexpr int DefaultButtonWidth = 300;
constexpr int DefaultButtonHeight = 27;

} // namespace

TSetupAddressPage::TSetupAddressPage(TAddressPageKind AKind, const std::string& ACaption)
    : TParamPage(ACaption, QSize(PageWidth, PageHeight)), FKind(AKind)
{
    const QFont Bold16 = UiFont("Arial", 16, true);
    int Top = ModeTop;
    if (HasModeChoice()) {
        rbDynamicIP = new QRadioButton(UiText("Динамический IP (DHCP)"), this);
        rbDynamicIP->setObjectName(QStringLiteral("rbDynamicIP"));
        rbStaticIP = new QRadioButton(UiText("Статический IP адрес"), this);
        rbStaticIP->setObjectName(QStringLiteral("rbStaticIP"));
        for (auto* Button : {rbDynamicIP, rbStaticIP}) {
            Button->setFont(Bold16);
            Button->move(Left, Top);
            Button->adjustSize();
            Top += ModeRowHeight;
            connect(Button, &QRadioButton::clicked, this, [this] { ApplyAddressMode(); });
        }
        (FKind == akEthernet ? rbStaticIP : rbDynamicIP)->setChecked(true);
        Top += ModeRowHeight / 2;
    } else {
        Top += ModeRowHeight / 2;
    }

    const QFont Note = UiFont("Arial", 13);
    auto AddressRow = [&](QLabel*& ALabel, const char* ALabelName, const char* AText, TIPAddressEdit*& AEdit,
                          const char* AEditName) {
        ALabel = MakeLabel(this, ALabelName, AText, Bold16);
        ALabel->setGeometry(Left, Top, EditLeft - Left, LabelHeight);
        AEdit = new TIPAddressEdit(this, AEditName);
        AEdit->setGeometry(EditLeft, Top, EditWidth, LabelHeight);
        Top += RowHeight;
    };
    AddressRow(lbl1, "lbl1", "IP адрес:", ipStatic, "ipStatic");
    AddressRow(lbl2, "lbl2", "Маска:", ipMask, "ipMask");
    AddressRow(lbl3, "lbl3", "Шлюз:", ipGateway, "ipGateway");
    if (IsUsbNetwork()) {
        lbl4 = MakeLabel(this, "lbl4", "(IP адрес ККТ)", Note);
        lbl4->move(NoteLeft, ipStatic->y() + 4);
        lbl4->adjustSize();
        lbl6 = MakeLabel(this, "lbl6", "(IP адрес сетевого адаптера)", Note);
        lbl6->move(NoteLeft, ipGateway->y() + 4);
        lbl6->adjustSize();
    }

    chkProxy = new QCheckBox(UiText("Использовать Socks5 proxy (для более стабильной работы ККТ)"), this);
    chkProxy->setObjectName(QStringLiteral("chkProxy"));
    chkProxy->setFont(Bold16);
    chkProxy->setChecked(true);
    chkProxy->move(Left, Top);
    chkProxy->adjustSize();
    Top += RowHeight;

    btnDefault = new QPushButton(UiText("Установить параметры по умолчанию"), this);
    btnDefault->setObjectName(QStringLiteral("btnDefault"));
    btnDefault->setAutoDefault(false);
    btnDefault->setGeometry(Left, Top, DefaultButtonWidth, DefaultButtonHeight);
    connect(btnDefault, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnDefaultClick(); }); });
    Top += RowHeight + RowHeight / 2;

    lbl5 = MakeLabel(this, "lbl5", "Введите настройки и нажмите \"Далее\"", Bold16);
    lbl5->move(Left, Top);
    lbl5->adjustSize();
}

TInterfaceParams& TSetupAddressPage::Params() const
{
    auto& C = Controller();
    switch (FKind) {
    case akNCM:
        return C.NCMParams;
    case akRNDIS:
        return C.RNDISParams;
    case akEthernet:
        return C.EthernetParams;
    case akWifi:
        break;
    }
    return C.WifiParams;
}

void TSetupAddressPage::LockProxyOn()
{
    chkProxy->setChecked(true);
    chkProxy->setEnabled(false);
}

void TSetupAddressPage::UpdateView()
{
    const auto& P = Params();
    // Set without a click, so the address-mode rule runs once below rather than per button.
    if (HasModeChoice())
        (P.isStatic ? rbStaticIP : rbDynamicIP)->setChecked(true);
    ipStatic->SetAddress(P.IP);
    ipMask->SetAddress(P.Mask);
    if (FKind == akRNDIS)
        ipGateway->SetText(DefaultAdapterAddress());
    else
        ipGateway->SetAddress(P.Gateway);
    // USB networking always goes through the proxy, whatever an older record says.
    chkProxy->setChecked(IsUsbNetwork() || P.SocksEnabled);
    if (HasModeChoice())
        ApplyAddressMode();
}

void TSetupAddressPage::ApplyAddressMode()
{
    const bool Static = rbStaticIP->isChecked();
    for (QWidget* Control : std::initializer_list<QWidget*>{ipStatic, ipMask, ipGateway, lbl1, lbl2, lbl3})
        Control->setEnabled(Static);
    if (!Static)
        chkProxy->setChecked(false);
    chkProxy->setEnabled(Static);
}

void TSetupAddressPage::FormShow()
{
    switch (FKind) {
    case akNCM:
    case akRNDIS:
        LockProxyOn();
        break;
    case akEthernet:
        break;
    case akWifi: {
        TDriverDisconnect Disconnect;
        ReadInterfaceParams();
        break;
    }
    }
    UpdateView();
}

void TSetupAddressPage::btnDefaultClick()
{
    auto& P = Params();
    DefaultInterfaceParams(P);
    if (HasModeChoice())
        P.SocksEnabled = false;
    else
        LockProxyOn();
    UpdateView();
}

void TSetupAddressPage::Next()
{
    auto& P = Params();
    P.isStatic = HasModeChoice() ? rbStaticIP->isChecked() : true;
    P.SocksEnabled = chkProxy->isChecked();
    P.IP = ipStatic->Address();
    P.Mask = ipMask->Address();
    P.Gateway = ipGateway->Address();
    auto& C = Controller();
    if (P.SocksEnabled) {
        C.NextPageClass = PageClass<TfmCheckProxy>();
    } else if (FKind == akWifi) {
        C.NextPageClass = PageClass<TfmSetupWifiPoint>();
    } else {
        ConfirmSettingsOrAbort();
        C.NextPageClass = PageClass<TfmWorkProgress>();
    }
}
