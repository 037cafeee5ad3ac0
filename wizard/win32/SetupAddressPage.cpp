/*
 * Shows and edits a network address setup for its presenter. CreateControls builds the optional
 * dynamic/static radio pair, three labelled IP address fields, the optional notes, the proxy box,
 * the defaults button and a hint. OnCommand forwards each user change to the presenter, and Render
 * copies the presenter's view back into the controls inside Rendering. CreateControls asks Design
 * for the whole layout before making the address fields, because each field is created at its
 * final size.
 */
#include "win32/SetupAddressPage.h"

#include <windows.h>

#include <commctrl.h>

#include <tuple>
#include <utility>

#include "flow/Texts.h"
#include "win32/ControlIds.h"

namespace layout = design::address;

namespace {

// Address row labels are left-aligned, show '&' literally, and have their single line vertically
// centred (SS_CENTERIMAGE) so they line up with the field beside them.
constexpr DWORD LabelStyle = WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE;

TIPAddress ReadAddress(HWND AControl)
{
    DWORD packed = 0;
    SendMessageW(AControl, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&packed));
    return TIPAddress{
        static_cast<std::uint8_t>(FIRST_IPADDRESS(packed)), static_cast<std::uint8_t>(SECOND_IPADDRESS(packed)),
        static_cast<std::uint8_t>(THIRD_IPADDRESS(packed)), static_cast<std::uint8_t>(FOURTH_IPADDRESS(packed))};
}

// A blank control reads back as zeros, so without the IPM_ISBLANK test a blank field could be
// taken as already showing an address of zeros and stay blank. A filled field that already holds
// the same octets is not rewritten.
void ShowAddress(HWND AControl, const TIPAddress& AAddress)
{
    if (SendMessageW(AControl, IPM_ISBLANK, 0, 0) == 0 && ReadAddress(AControl) == AAddress)
        return;
    SendMessageW(AControl, IPM_SETADDRESS, 0, MAKEIPADDRESS(AAddress[0], AAddress[1], AAddress[2], AAddress[3]));
}

} // namespace

TSetupAddressPage::TSetupAddressPage(TAddressPresenter& APresenter, TStep AStep)
    : TPageView(AStep, layout::Size), FPresenter(APresenter)
{
}

void TSetupAddressPage::CreateControls()
{
    auto& controls = Controls();
    const auto& view = FPresenter.View();
    // The radio pair exists only when the view offers a mode choice; otherwise both handles stay
    // null, and Render skips them under the same test. WS_GROUP on the first button starts the
    // radio group.
    if (view.ModeChoice) {
        rbDynamicIP =
            controls.Button(texts::DynamicAddress, ciRbDynamicIP, layout::Dynamic, BS_AUTORADIOBUTTON | WS_GROUP);
        rbStaticIP = controls.Button(texts::StaticAddress, ciRbStaticIP, layout::Static, BS_AUTORADIOBUTTON);
    }
    // The address controls lay out their fields once, when made: they are made in their size.
    const design::TLayout designed = Design(layout::Size, controls);
    // Makes one label and its address field; the field is created at the width and height of its
    // box in the layout computed above.
    const auto addressRow = [&](int ALabelId, const design::TControl& ALabel, const char* AText, int AEditId,
                                const design::TControl& AEdit) {
        const design::TRect box = design::BoxOf(designed, AEdit);
        return std::pair{controls.Label(AText, ALabelId, ALabel, LabelStyle),
                         controls.AddIPAddress(AEditId, AEdit, SIZE{box.Width, box.Height})};
    };
    std::tie(lbl1, ipStatic) =
        addressRow(ciLbl1, layout::AddressLabel, texts::AddressLabel, ciIpStatic, layout::Address);
    std::tie(lbl2, ipMask) = addressRow(ciLbl2, layout::MaskLabel, texts::MaskLabel, ciIpMask, layout::Mask);
    std::tie(lbl3, ipGateway) =
        addressRow(ciLbl3, layout::GatewayLabel, texts::GatewayLabel, ciIpGateway, layout::Gateway);
    // Without AddressNotes, lbl4 and lbl6 stay null.
    if (view.AddressNotes) {
        lbl4 = controls.Label(texts::DeviceAddressNote, ciLbl4, layout::AddressNote);
        lbl6 = controls.Label(texts::AdapterAddressNote, ciLbl6, layout::GatewayNote);
    }
    // WS_GROUP starts a new group here, so the checkbox does not join the radio group above.
    chkProxy = controls.Button(texts::UseProxy, ciChkProxy, layout::Proxy, BS_AUTOCHECKBOX | WS_GROUP);
    btnDefault = controls.Button(texts::DefaultsButton, ciBtnDefault, layout::Defaults);
    lbl5 = controls.Label(texts::EnterSettingsHint, ciLbl5, layout::Hint);
}

design::TLayout TSetupAddressPage::Design(design::TSize APage, const design::ITextMeasure& AMeasure) const
{
    const auto& view = FPresenter.View();
    return layout::Layout(APage, {view.ModeChoice, view.AddressNotes}, AMeasure);
}

void TSetupAddressPage::OnCommand(int AId, int ACode)
{
    // The defaults button is handled before the TakesInput check, so its clicks reach the
    // presenter even when other notifications are dropped.
    if (AId == ciBtnDefault && ACode == BN_CLICKED) {
        FPresenter.SetDefaults();
        return;
    }
    if (!TakesInput())
        return;
    switch (AId) {
    case ciRbStaticIP:
    // Both radio buttons lead to one call, decided by the static button's state. A click on either
    // gives SetStatic(true) or SetStatic(false).
    case ciRbDynamicIP:
        if (ACode == BN_CLICKED)
            FPresenter.SetStatic(SendMessageW(rbStaticIP, BM_GETCHECK, 0, 0) == BST_CHECKED);
        break;
    case ciChkProxy:
        if (ACode == BN_CLICKED)
            FPresenter.SetProxy(SendMessageW(chkProxy, BM_GETCHECK, 0, 0) == BST_CHECKED);
        break;
    // Each change in an address field sends its whole four-octet value, read back from the
    // control.
    case ciIpStatic:
        if (ACode == EN_CHANGE)
            FPresenter.SetAddress(ReadAddress(ipStatic));
        break;
    case ciIpMask:
        if (ACode == EN_CHANGE)
            FPresenter.SetMask(ReadAddress(ipMask));
        break;
    case ciIpGateway:
        if (ACode == EN_CHANGE)
            FPresenter.SetGateway(ReadAddress(ipGateway));
        break;
    default:
        break;
    }
}

void TSetupAddressPage::Render()
{
    Rendering([this] {
        const auto& view = FPresenter.View();
        if (view.ModeChoice) {
            // Both buttons are set explicitly because BM_SETCHECK does not uncheck the other
            // button of an auto radio group.
            SendMessageW(rbStaticIP, BM_SETCHECK, view.Static ? BST_CHECKED : BST_UNCHECKED, 0);
            SendMessageW(rbDynamicIP, BM_SETCHECK, view.Static ? BST_UNCHECKED : BST_CHECKED, 0);
        }
        ShowAddress(ipStatic, view.Address);
        ShowAddress(ipMask, view.Mask);
        ShowAddress(ipGateway, view.Gateway);
        // AddressFieldsEnabled enables or disables the three fields and their labels together; the
        // notes, the hint and the defaults button are left as they are.
        for (HWND control : {ipStatic, ipMask, ipGateway, lbl1, lbl2, lbl3})
            SetEnabled(control, view.AddressFieldsEnabled);
        SendMessageW(chkProxy, BM_SETCHECK, view.Proxy ? BST_CHECKED : BST_UNCHECKED, 0);
        SetEnabled(chkProxy, view.ProxyEnabled);
    });
}
