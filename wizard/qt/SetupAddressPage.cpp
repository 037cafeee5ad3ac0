#include "qt/SetupAddressPage.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "flow/Texts.h"
#include "qt/IPAddressEdit.h"
#include "qt/PageControls.h"
#include "qt/UiText.h"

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

TSetupAddressPage::TSetupAddressPage(TAddressPresenter& APresenter, TStep AStep)
    : TParamPage(AStep, QSize(PageWidth, PageHeight)), FPresenter(APresenter)
{
    const auto& view = FPresenter.View();
    const QFont bold16 = UiFont("Arial", 16, true);
    int top = ModeTop;
    if (view.ModeChoice) {
        rbDynamicIP = new QRadioButton(UiText(texts::DynamicAddress), this);
        rbDynamicIP->setObjectName(QStringLiteral("rbDynamicIP"));
        rbStaticIP = new QRadioButton(UiText(texts::StaticAddress), this);
        rbStaticIP->setObjectName(QStringLiteral("rbStaticIP"));
        for (auto* button : {rbDynamicIP, rbStaticIP}) {
            button->setFont(bold16);
            button->move(Left, top);
            button->adjustSize();
            top += ModeRowHeight;
        }
    }
    top += ModeRowHeight / 2;

    const QFont note = UiFont("Arial", 13);
    auto addressRow = [&](QLabel*& ALabel, const char* ALabelName, const char* AText, TIPAddressEdit*& AEdit,
                          const char* AEditName) {
        ALabel = MakeLabel(this, ALabelName, AText, bold16);
        ALabel->setGeometry(Left, top, EditLeft - Left, LabelHeight);
        AEdit = new TIPAddressEdit(this, AEditName);
        AEdit->setGeometry(EditLeft, top, EditWidth, LabelHeight);
        top += RowHeight;
    };
    addressRow(lbl1, "lbl1", texts::AddressLabel, ipStatic, "ipStatic");
    addressRow(lbl2, "lbl2", texts::MaskLabel, ipMask, "ipMask");
    addressRow(lbl3, "lbl3", texts::GatewayLabel, ipGateway, "ipGateway");
    if (view.AddressNotes) {
        lbl4 = MakeLabel(this, "lbl4", texts::DeviceAddressNote, note);
        lbl4->move(NoteLeft, ipStatic->y() + 4);
        lbl4->adjustSize();
        lbl6 = MakeLabel(this, "lbl6", texts::AdapterAddressNote, note);
        lbl6->move(NoteLeft, ipGateway->y() + 4);
        lbl6->adjustSize();
    }

    chkProxy = new QCheckBox(UiText(texts::UseProxy), this);
    chkProxy->setObjectName(QStringLiteral("chkProxy"));
    chkProxy->setFont(bold16);
    chkProxy->move(Left, top);
    chkProxy->adjustSize();
    top += RowHeight;

    btnDefault = new QPushButton(UiText(texts::DefaultsButton), this);
    btnDefault->setObjectName(QStringLiteral("btnDefault"));
    btnDefault->setAutoDefault(false);
    btnDefault->setGeometry(Left, top, FitWidth(*btnDefault, DefaultButtonWidth), DefaultButtonHeight);
    top += RowHeight + RowHeight / 2;

    lbl5 = MakeLabel(this, "lbl5", texts::EnterSettingsHint, bold16);
    lbl5->move(Left, top);
    lbl5->adjustSize();
    BindInput();
}

void TSetupAddressPage::BindInput()
{
    if (rbStaticIP) {
        connect(rbStaticIP, &QRadioButton::toggled, this, [this](bool AChecked) {
            if (TakesInput())
                FPresenter.SetStatic(AChecked);
        });
    }
    connect(chkProxy, &QCheckBox::toggled, this, [this](bool AChecked) {
        if (TakesInput())
            FPresenter.SetProxy(AChecked);
    });
    ipStatic->SetOnChange([this] {
        if (TakesInput())
            FPresenter.SetAddress(ipStatic->Address());
    });
    ipMask->SetOnChange([this] {
        if (TakesInput())
            FPresenter.SetMask(ipMask->Address());
    });
    ipGateway->SetOnChange([this] {
        if (TakesInput())
            FPresenter.SetGateway(ipGateway->Address());
    });
    connect(btnDefault, &QPushButton::clicked, this, [this] { FPresenter.SetDefaults(); });
}

void TSetupAddressPage::Render()
{
    Rendering([this] {
        const auto& view = FPresenter.View();
        if (view.ModeChoice)
            (view.Static ? rbStaticIP : rbDynamicIP)->setChecked(true);
        ipStatic->SetAddress(view.Address);
        ipMask->SetAddress(view.Mask);
        ipGateway->SetAddress(view.Gateway);
        for (QWidget* control : std::initializer_list<QWidget*>{ipStatic, ipMask, ipGateway, lbl1, lbl2, lbl3})
            control->setEnabled(view.AddressFieldsEnabled);
        chkProxy->setChecked(view.Proxy);
        chkProxy->setEnabled(view.ProxyEnabled);
    });
}
