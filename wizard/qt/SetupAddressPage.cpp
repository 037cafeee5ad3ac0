/*
 * Builds the address page's controls, binds their signals to the presenter and renders the
 * presenter's view back into them. Which optional controls exist (the two radio buttons, the two
 * notes) is fixed here from the view's ModeChoice and AddressNotes. Design hands the same two
 * flags to the layout, so that it places only controls that were made. Input handlers ignore
 * signals raised while Render runs, so rendering does not feed the view back into the presenter.
 */
#include "qt/SetupAddressPage.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "flow/Texts.h"
#include "qt/IPAddressEdit.h"
#include "qt/PageControls.h"
#include "qt/UiText.h"

namespace layout = design::address;

TSetupAddressPage::TSetupAddressPage(TAddressPresenter& APresenter, TStep AStep)
    : TParamPage(AStep, QSize(layout::Size.Width, layout::Size.Height)), FPresenter(APresenter)
{
    const auto& view = FPresenter.View();
    // Without a mode choice both radio buttons stay null; BindInput checks rbStaticIP and Render
    // checks view.ModeChoice before touching them.
    if (view.ModeChoice) {
        rbDynamicIP = Designed(new QRadioButton(UiText(texts::DynamicAddress), this), layout::Dynamic);
        rbStaticIP = Designed(new QRadioButton(UiText(texts::StaticAddress), this), layout::Static);
    }
    lbl1 = MakeLabel(this, layout::AddressLabel, texts::AddressLabel);
    ipStatic = new TIPAddressEdit(this, layout::Address);
    lbl2 = MakeLabel(this, layout::MaskLabel, texts::MaskLabel);
    ipMask = new TIPAddressEdit(this, layout::Mask);
    lbl3 = MakeLabel(this, layout::GatewayLabel, texts::GatewayLabel);
    ipGateway = new TIPAddressEdit(this, layout::Gateway);
    if (view.AddressNotes) {
        lbl4 = MakeLabel(this, layout::AddressNote, texts::DeviceAddressNote);
        lbl6 = MakeLabel(this, layout::GatewayNote, texts::AdapterAddressNote);
    }
    chkProxy = Designed(new QCheckBox(UiText(texts::UseProxy), this), layout::Proxy);
    btnDefault = Designed(new QPushButton(UiText(texts::DefaultsButton), this), layout::Defaults);
    btnDefault->setAutoDefault(false);
    lbl5 = MakeLabel(this, layout::Hint, texts::EnterSettingsHint);
    BindInput();
    // The first layout uses the design size given to the base constructor; later sizes are laid
    // out through resizeEvent.
    LayOut();
}

design::TLayout TSetupAddressPage::Design(design::TSize APage, const design::ITextMeasure& AMeasure) const
{
    const auto& view = FPresenter.View();
    return layout::Layout(APage, {view.ModeChoice, view.AddressNotes}, AMeasure);
}

void TSetupAddressPage::BindInput()
{
    if (rbStaticIP) {
        // Only the static button is bound: the two radio buttons share a parent, so checking the
        // dynamic one unchecks this one and arrives here as toggled(false).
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
    // No TakesInput check here: a click comes only from the engineer, and Render never clicks the
    // button.
    connect(btnDefault, &QPushButton::clicked, this, [this] { FPresenter.SetDefaults(); });
}

void TSetupAddressPage::Render()
{
    Rendering([this] {
        const auto& view = FPresenter.View();
        // Checking the one button that matches is enough, since Qt unchecks its auto-exclusive
        // sibling.
        if (view.ModeChoice)
            (view.Static ? rbStaticIP : rbDynamicIP)->setChecked(true);
        ipStatic->SetAddress(view.Address);
        ipMask->SetAddress(view.Mask);
        ipGateway->SetAddress(view.Gateway);
        // The labels are enabled and disabled along with their fields, so each label greys out
        // together with its field.
        for (QWidget* control : std::initializer_list<QWidget*>{ipStatic, ipMask, ipGateway, lbl1, lbl2, lbl3})
            control->setEnabled(view.AddressFieldsEnabled);
        chkProxy->setChecked(view.Proxy);
        chkProxy->setEnabled(view.ProxyEnabled);
    });
}
