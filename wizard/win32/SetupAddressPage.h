#pragma once

#include <windows.h>

#include "flow/AddressPresenter.h"
#include "win32/PageView.h"

// The address pages on Windows (steps SetupNCMParams, SetupRNDISParams, SetupEthernetParams,
// SetupWifiParams), one view of their presenter laid out after their design: DHCP or static
// where offered, address, mask, gateway, the proxy box and the defaults button. User interface
// thread only.
class TSetupAddressPage final : public TPageView {
public:
    TSetupAddressPage(TAddressPresenter& APresenter, TStep AStep);
    void Render() override;

protected:
    void CreateControls() override;
    design::TLayout Design(design::TSize APage, const design::ITextMeasure& AMeasure) const override;
    void OnCommand(int AId, int ACode) override;

private:
    TAddressPresenter& FPresenter;
    HWND rbDynamicIP = nullptr;
    HWND rbStaticIP = nullptr;
    HWND lbl1 = nullptr;
    HWND lbl2 = nullptr;
    HWND lbl3 = nullptr;
    HWND ipStatic = nullptr;
    HWND ipMask = nullptr;
    HWND ipGateway = nullptr;
    HWND lbl4 = nullptr;
    HWND lbl6 = nullptr;
    HWND chkProxy = nullptr;
    HWND btnDefault = nullptr;
    HWND lbl5 = nullptr;
};
