#pragma once

#include "flow/AddressPresenter.h"
#include "qt/ParamPage.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TIPAddressEdit;

// The one design of the four address pages (NCM, RNDIS, Ethernet, Wi-Fi parameters): address,
// mask, gateway, the proxy box and the default button, with DHCP or static on Ethernet and Wi-Fi.
// Main thread.
class TSetupAddressPage : public TParamPage {
public:
    TSetupAddressPage(TAddressPresenter& APresenter, TStep AStep);

    void Render() override;

    // The controls, for tests and the picture tool.
    TIPAddressEdit* AddressEdit() const { return ipStatic; }
    TIPAddressEdit* MaskEdit() const { return ipMask; }
    TIPAddressEdit* GatewayEdit() const { return ipGateway; }
    QCheckBox* ProxyBox() const { return chkProxy; }
    QPushButton* DefaultButton() const { return btnDefault; }
    QRadioButton* DynamicButton() const { return rbDynamicIP; }
    QRadioButton* StaticButton() const { return rbStaticIP; }

protected:
    design::TLayout Design(design::TSize APage, const design::ITextMeasure& AMeasure) const override;

private:
    void BindInput();

    TAddressPresenter& FPresenter;
    QRadioButton* rbDynamicIP = nullptr;
    QRadioButton* rbStaticIP = nullptr;
    QLabel* lbl1 = nullptr;
    QLabel* lbl2 = nullptr;
    QLabel* lbl3 = nullptr;
    QLabel* lbl4 = nullptr;
    QLabel* lbl5 = nullptr;
    QLabel* lbl6 = nullptr;
    TIPAddressEdit* ipStatic = nullptr;
    TIPAddressEdit* ipMask = nullptr;
    TIPAddressEdit* ipGateway = nullptr;
    QCheckBox* chkProxy = nullptr;
    QPushButton* btnDefault = nullptr;
};
