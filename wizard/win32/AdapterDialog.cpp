#include "win32/AdapterDialog.h"

#include <commctrl.h>

#include "core/untController.h"
#include "flow/Texts.h"
#include "platform/WideText_win32.h"
#include "win32/ControlIds.h"

namespace {

constexpr int DialogWidth = 526;
constexpr int DialogHeight = 305;
constexpr int Left = 16;
constexpr int Indent = 40;
constexpr int TextWidth = DialogWidth - 2 * Left;
constexpr int StatusTop = 12;
constexpr int StatusHeight = 66;
constexpr int DefaultTop = 90;
constexpr int DefaultHeight = 46;
constexpr int CustomTop = 144;
constexpr int AddressTop = 176;
constexpr int MaskTop = 208;
constexpr int EditLeft = 200;
constexpr int EditWidth = 170;
constexpr int EditHeight = 24;
constexpr int ButtonsTop = 264;
constexpr int ApplyWidth = 273;
constexpr int CancelWidth = 75;
constexpr int ButtonHeight = 25;
constexpr int ButtonGap = 8;
// Room a radio button's own mark takes before its text.
constexpr int MarkWidth = 24;
constexpr TFontSpec Bold16{L"Arial", 16, true};
constexpr DWORD DialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD DialogExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

std::string ReadAddressText(HWND AControl)
{
    DWORD packed = 0;
    SendMessageW(AControl, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&packed));
    return IPAddressToStr(MakeIPAddress(
        static_cast<std::uint8_t>(FIRST_IPADDRESS(packed)), static_cast<std::uint8_t>(SECOND_IPADDRESS(packed)),
        static_cast<std::uint8_t>(THIRD_IPADDRESS(packed)), static_cast<std::uint8_t>(FOURTH_IPADDRESS(packed))));
}

// Dotted text of four octets is shown; anything else leaves the control as it was.
void ShowAddressText(HWND AControl, const std::string& AText)
{
    const auto address = StrToIPAddress(AText);
    if (!address || (SendMessageW(AControl, IPM_ISBLANK, 0, 0) == 0 && ReadAddressText(AControl) == AText))
        return;
    const auto& octets = *address;
    SendMessageW(AControl, IPM_SETADDRESS, 0, MAKEIPADDRESS(octets[0], octets[1], octets[2], octets[3]));
}

} // namespace

TAdapterDialog::TAdapterDialog(TAdapterDialogPresenter& APresenter) : FPresenter(APresenter)
{
}

TAdapterDialog::~TAdapterDialog()
{
    if (FHandle != nullptr) {
        SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW));
        DestroyWindow(FHandle);
    }
}

bool TAdapterDialog::Run(HWND AOwner)
{
    static const ATOM Registered = RegisterWindowClass(AdapterDialogClassName);
    (void)Registered;
    FHandle = CreateWindowExW(
        DialogExStyle, AdapterDialogClassName, platform::Utf8ToWide(texts::AttentionTitle).c_str(), DialogStyle,
        CW_USEDEFAULT, CW_USEDEFAULT, DialogWidth, DialogHeight, AOwner, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(FHandle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TAdapterDialog::WindowProc));
    FFonts = std::make_unique<TFonts>(WindowDpi(FHandle));
    FControls = std::make_unique<TControlSet>(FHandle, *FFonts);
    CreateControls();
    Render();

    // The size, centred over the owner.
    RECT frame{0, 0, FFonts->Scaled(DialogWidth), FFonts->Scaled(DialogHeight)};
    AdjustWindowRectEx(&frame, DialogStyle, FALSE, DialogExStyle);
    RECT owner{};
    if (AOwner != nullptr)
        GetWindowRect(AOwner, &owner);
    else
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &owner, 0);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    SetWindowPos(FHandle, nullptr, (owner.left + owner.right - width) / 2, (owner.top + owner.bottom - height) / 2,
                 width, height, SWP_NOZORDER);

    const bool ownerEnabled = AOwner != nullptr && IsWindowEnabled(AOwner) != FALSE;
    if (ownerEnabled)
        EnableWindow(AOwner, FALSE);
    ShowWindow(FHandle, SW_SHOWNORMAL);
    SetFocus(btnCancel);
    MSG message{};
    bool quit = false;
    while (!FDone) {
        if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
            quit = true;
            break;
        }
        if (PressFocusedButton(FHandle, message) || IsDialogMessageW(FHandle, &message) != FALSE)
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // The owner is enabled before the dialog goes, so that it becomes the active window again.
    if (ownerEnabled)
        EnableWindow(AOwner, TRUE);
    SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW));
    DestroyWindow(FHandle);
    FHandle = nullptr;
    if (quit)
        PostQuitMessage(static_cast<int>(message.wParam));
    return FApplied;
}

void TAdapterDialog::CreateControls()
{
    auto& controls = *FControls;
    lblStatus = controls.WrappedLabel(texts::AdapterFound, ciLblStatus, Bold16);
    controls.Place(lblStatus, Left, StatusTop, TextWidth, StatusHeight);
    rbDefault = controls.Button(FPresenter.View().DefaultChoice, ciRbDefault, Bold16,
                                BS_AUTORADIOBUTTON | BS_MULTILINE | WS_GROUP);
    controls.Place(rbDefault, Left, DefaultTop, TextWidth, DefaultHeight);
    rbCustom = controls.Button(texts::AdapterCustomChoice, ciRbCustom, Bold16, BS_AUTORADIOBUTTON);
    controls.PlaceFitted(rbCustom, Left, CustomTop, MarkWidth);

    constexpr DWORD labelStyle = WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE;
    lblIPStatic = controls.Add(L"STATIC", texts::AdapterAddressLabel, labelStyle, ciLblIPStatic, Bold16);
    controls.Place(lblIPStatic, Indent, AddressTop, EditLeft - Indent, EditHeight);
    ipStatic = controls.AddIPAddress(ciIpStatic, SIZE{EditWidth, EditHeight});
    controls.Place(ipStatic, EditLeft, AddressTop, EditWidth, EditHeight);
    lblIPMask = controls.Add(L"STATIC", texts::MaskLabel, labelStyle, ciLblIPMask, Bold16);
    controls.Place(lblIPMask, Indent, MaskTop, EditLeft - Indent, EditHeight);
    ipMask = controls.AddIPAddress(ciIpMask, SIZE{EditWidth, EditHeight});
    controls.Place(ipMask, EditLeft, MaskTop, EditWidth, EditHeight);

    btnApply = controls.Button(texts::AdapterApplyButton, ciBtnApply, WindowFont, BS_PUSHBUTTON | WS_GROUP);
    btnCancel = controls.Button(texts::CancelButton, ciBtnCancel, WindowFont, BS_DEFPUSHBUTTON);
    const int buttonsLeft = DialogWidth - Left - CancelWidth - ButtonGap - ApplyWidth;
    controls.Place(btnApply, buttonsLeft, ButtonsTop, ApplyWidth, ButtonHeight);
    controls.Place(btnCancel, buttonsLeft + ApplyWidth + ButtonGap, ButtonsTop, CancelWidth, ButtonHeight);
}

void TAdapterDialog::Render()
{
    FRendering = true;
    const auto& view = FPresenter.View();
    SendMessageW(rbCustom, BM_SETCHECK, view.Custom ? BST_CHECKED : BST_UNCHECKED, 0);
    SendMessageW(rbDefault, BM_SETCHECK, view.Custom ? BST_UNCHECKED : BST_CHECKED, 0);
    ShowAddressText(ipStatic, view.Address);
    ShowAddressText(ipMask, view.Mask);
    for (HWND control : {lblIPStatic, lblIPMask, ipStatic, ipMask})
        SetEnabled(control, view.CustomFieldsEnabled);
    FRendering = false;
}

void TAdapterDialog::OnCommand(int AId, int ACode)
{
    switch (AId) {
    case ciBtnApply:
        Finish(true);
        break;
    case ciBtnCancel:
    case IDCANCEL:
        Finish(false);
        break;
    case ciRbCustom:
    case ciRbDefault:
        if (ACode == BN_CLICKED && !FRendering) {
            FPresenter.SetCustom(SendMessageW(rbCustom, BM_GETCHECK, 0, 0) == BST_CHECKED);
            Render();
        }
        break;
    case ciIpStatic:
        if (ACode == EN_CHANGE && !FRendering)
            FPresenter.SetAddress(ReadAddressText(ipStatic));
        break;
    case ciIpMask:
        if (ACode == EN_CHANGE && !FRendering)
            FPresenter.SetMask(ReadAddressText(ipMask));
        break;
    default:
        break;
    }
}

void TAdapterDialog::Finish(bool AApply)
{
    FApplied = AApply;
    FDone = true;
}

LRESULT CALLBACK TAdapterDialog::WindowProc(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam)
{
    return ForwardToOwner(AWindow, AMessage, AWParam, ALParam, &TAdapterDialog::HandleMessage);
}

LRESULT TAdapterDialog::HandleMessage(UINT AMessage, WPARAM AWParam, LPARAM ALParam)
{
    switch (AMessage) {
    case WM_COMMAND:
        OnCommand(LOWORD(AWParam), HIWORD(AWParam));
        return 0;
    case DM_GETDEFID:
        return MAKELRESULT(ciBtnCancel, DC_HASDEFID);
    case WM_CLOSE:
        // Closing the window counts as Cancel.
        Finish(false);
        return 0;
    case WM_DRAWITEM:
        FControls->DrawLabel(*reinterpret_cast<const DRAWITEMSTRUCT*>(ALParam));
        return TRUE;
    case WM_CTLCOLORSTATIC:
        if (HBRUSH brush = FControls->ControlColor(reinterpret_cast<HDC>(AWParam), reinterpret_cast<HWND>(ALParam)))
            return reinterpret_cast<LRESULT>(brush);
        break;
    default:
        break;
    }
    return DefWindowProcW(FHandle, AMessage, AWParam, ALParam);
}
