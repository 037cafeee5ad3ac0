/*
 * Shows the address page on Windows: the choice between a dynamic and a static address, the
 * address, mask and gateway fields, the proxy check box and the defaults button, all as a view
 * over TAddressPresenter. CreateControls builds the controls once from the presenter's view; which
 * optional ones exist depends on ModeChoice and AddressNotes. Layout stacks them from fixed pixel
 * constants and skips the optional ones when they were never made. User actions go from OnCommand
 * into presenter setters, and Render writes the presenter's view back into the controls.
 */
#include <windows.h>

#include <commctrl.h>

#include "flow/Texts.h"
#include "win32/ControlIds.h"
#include "win32/Pages.h"

namespace {

constexpr int PageWidth = 600;
constexpr int PageHeight = 290;
constexpr int Left = 40;
constexpr int EditLeft = 150;
constexpr int EditWidth = 170;
constexpr int NoteLeft = EditLeft + EditWidth + 10;
constexpr int NoteOffset = 4;
constexpr int RowHeight = 34;
constexpr int ModeTop = 12;
constexpr int ModeRowHeight = 26;
constexpr int LabelHeight = 24;
constexpr int DefaultButtonWidth = 300;
constexpr int DefaultButtonHeight = 27;
// Room a radio button's or check box's own mark takes before its text.
constexpr int MarkWidth = 24;
constexpr TFontSpec Bold16{L"Arial", 16, true};
constexpr TFontSpec NoteFont{L"Arial", 13, false};
constexpr DWORD LabelStyle = WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE;

// Unpacks the control's packed 32-bit address into four bytes, first field first.
TIPAddress ReadAddress(HWND AControl)
{
    DWORD packed = 0;
    SendMessageW(AControl, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&packed));
    return TIPAddress{
        static_cast<std::uint8_t>(FIRST_IPADDRESS(packed)), static_cast<std::uint8_t>(SECOND_IPADDRESS(packed)),
        static_cast<std::uint8_t>(THIRD_IPADDRESS(packed)), static_cast<std::uint8_t>(FOURTH_IPADDRESS(packed))};
}

// Leaves the control alone when it already shows AAddress, so a field being typed into is not
// rewritten with the same value. A blank control reads back as zeros, so the blank check makes
// sure such a control still gets the view's address written.
void ShowAddress(HWND AControl, const TIPAddress& AAddress)
{
    if (SendMessageW(AControl, IPM_ISBLANK, 0, 0) == 0 && ReadAddress(AControl) == AAddress)
        return;
    SendMessageW(AControl, IPM_SETADDRESS, 0, MAKEIPADDRESS(AAddress[0], AAddress[1], AAddress[2], AAddress[3]));
}

} // namespace

TAddressPage::TAddressPage(TAddressPresenter& APresenter, TStep AStep)
    : TPageView(AStep, SIZE{PageWidth, PageHeight}), FPresenter(APresenter)
{
}

// The radio buttons are made only when the view offers a mode choice, and the two notes only when
// it has address notes. Layout and Render rely on the handles that were left null.
void TAddressPage::CreateControls()
{
    auto& controls = Controls();
    const auto& view = FPresenter.View();
    if (view.ModeChoice) {
        // WS_GROUP on the first radio button starts the group in which the two auto radio buttons
        // clear each other.
        rbDynamicIP = controls.Button(texts::DynamicAddress, ciRbDynamicIP, Bold16, BS_AUTORADIOBUTTON | WS_GROUP);
        rbStaticIP = controls.Button(texts::StaticAddress, ciRbStaticIP, Bold16, BS_AUTORADIOBUTTON);
    }
    // Each address row is a bold static label plus an IP address control of EditWidth by
    // LabelHeight.
    auto addressRow = [&](HWND& ALabel, int ALabelId, const char* AText, HWND& AEdit, int AEditId) {
        ALabel = controls.Add(L"STATIC", AText, LabelStyle, ALabelId, Bold16);
        AEdit = controls.AddIPAddress(AEditId, SIZE{EditWidth, LabelHeight});
    };
    addressRow(lbl1, ciLbl1, texts::AddressLabel, ipStatic, ciIpStatic);
    addressRow(lbl2, ciLbl2, texts::MaskLabel, ipMask, ciIpMask);
    addressRow(lbl3, ciLbl3, texts::GatewayLabel, ipGateway, ciIpGateway);
    if (view.AddressNotes) {
        lbl4 = controls.Label(texts::DeviceAddressNote, ciLbl4, NoteFont);
        lbl6 = controls.Label(texts::AdapterAddressNote, ciLbl6, NoteFont);
    }
    // WS_GROUP here ends the radio group, so the check box is not taken into it.
    chkProxy = controls.Button(texts::UseProxy, ciChkProxy, Bold16, BS_AUTOCHECKBOX | WS_GROUP);
    btnDefault = controls.Button(texts::DefaultsButton, ciBtnDefault);
    lbl5 = controls.Label(texts::EnterSettingsHint, ciLbl5, Bold16);
}

// The positions come from the constants alone; the page size passed in is not used. With both
// radio buttons, top goes 12, 38, 64, and then 77 after the half-row gap. The address rows then
// sit at 77, 111 and 145, the check box at 179, the defaults button at 213, and the hint at 213 +
// 34 + 17 = 264. Without the mode choice the rows start at 12 + 13 = 25.
void TAddressPage::Layout(int /*AWidth*/, int /*AHeight*/)
{
    auto& controls = Controls();
    int top = ModeTop;
    for (HWND button : {rbDynamicIP, rbStaticIP})
        if (button != nullptr) {
            controls.PlaceFitted(button, Left, top, MarkWidth);
            top += ModeRowHeight;
        }
    top += ModeRowHeight / 2;
    const int addressTop = top;
    for (const auto& [Label, Edit] : {std::pair{lbl1, ipStatic}, std::pair{lbl2, ipMask}, std::pair{lbl3, ipGateway}}) {
        controls.Place(Label, Left, top, EditLeft - Left, LabelHeight);
        controls.Place(Edit, EditLeft, top, EditWidth, LabelHeight);
        top += RowHeight;
    }
    // lbl6 exists exactly when lbl4 does, so one test covers both.
    if (lbl4 != nullptr) {
        // The device note sits beside the address row and the adapter note two rows lower, beside
        // the gateway row; both are nudged down by NoteOffset.
        controls.PlaceFitted(lbl4, NoteLeft, addressTop + NoteOffset);
        controls.PlaceFitted(lbl6, NoteLeft, addressTop + 2 * RowHeight + NoteOffset);
    }
    controls.PlaceFitted(chkProxy, Left, top, MarkWidth);
    top += RowHeight;
    controls.Place(btnDefault, Left, top, DefaultButtonWidth, DefaultButtonHeight);
    top += RowHeight + RowHeight / 2;
    controls.PlaceFitted(lbl5, Left, top);
}

void TAddressPage::OnCommand(int AId, int ACode)
{
    // The defaults button reaches the presenter even when TakesInput is false; every other control
    // is ignored then.
    if (AId == ciBtnDefault && ACode == BN_CLICKED) {
        FPresenter.SetDefaults();
        return;
    }
    if (!TakesInput())
        return;
    switch (AId) {
    case ciRbStaticIP:
    case ciRbDynamicIP:
        // Both radio ids read the static button's check state, so a click on either one sends the
        // same true-or-false choice.
        if (ACode == BN_CLICKED)
            FPresenter.SetStatic(SendMessageW(rbStaticIP, BM_GETCHECK, 0, 0) == BST_CHECKED);
        break;
    case ciChkProxy:
        if (ACode == BN_CLICKED)
            FPresenter.SetProxy(SendMessageW(chkProxy, BM_GETCHECK, 0, 0) == BST_CHECKED);
        break;
    case ciIpStatic:
        // EN_CHANGE from an address control sends the whole read-back address, not only the field
        // that changed.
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

void TAddressPage::Render()
{
    // Every write to the controls is made inside Rendering.
    Rendering([this] {
        const auto& view = FPresenter.View();
        if (view.ModeChoice) {
            SendMessageW(rbStaticIP, BM_SETCHECK, view.Static ? BST_CHECKED : BST_UNCHECKED, 0);
            SendMessageW(rbDynamicIP, BM_SETCHECK, view.Static ? BST_UNCHECKED : BST_CHECKED, 0);
        }
        ShowAddress(ipStatic, view.Address);
        ShowAddress(ipMask, view.Mask);
        ShowAddress(ipGateway, view.Gateway);
        // The labels are enabled and disabled together with their fields, so a disabled row is
        // greyed out as a whole.
        for (HWND control : {ipStatic, ipMask, ipGateway, lbl1, lbl2, lbl3})
            SetEnabled(control, view.AddressFieldsEnabled);
        SendMessageW(chkProxy, BM_SETCHECK, view.Proxy ? BST_CHECKED : BST_UNCHECKED, 0);
        SetEnabled(chkProxy, view.ProxyEnabled);
    });
}
