/*
 * A modal Win32 dialog that asks whether an adapter keeps its default setting or takes a custom
 * address and mask. All state lives in the presenter. Render copies its view into the controls,
 * and OnCommand pushes the user's changes back and renders again. Run makes the window, runs its
 * own message loop until Finish sets FDone, tears the window down and returns whether Apply was
 * pressed. FRendering stops notifications caused by Render itself from being read as user edits.
 */
#include "win32/AdapterDialog.h"

#include <commctrl.h>

#include "core/untController.h"
#include "flow/Texts.h"
#include "platform/WideText_win32.h"
#include "win32/ControlIds.h"

namespace layout = design::adapter_dialog;

namespace {

constexpr DWORD DialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD DialogExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

// IPM_GETADDRESS packs the four fields into one DWORD. The macros take them apart in order before
// they are turned into dotted text.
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
    // The control is left alone when the text is not an address, or when a non-blank control
    // already shows it. This way a Render after each keystroke does not rewrite fields the user is
    // editing.
    if (!address || (SendMessageW(AControl, IPM_ISBLANK, 0, 0) == 0 && ReadAddressText(AControl) == AText))
        return;
    const auto& octets = *address;
    SendMessageW(AControl, IPM_SETADDRESS, 0, MAKEIPADDRESS(octets[0], octets[1], octets[2], octets[3]));
}

} // namespace

TAdapterDialog::TAdapterDialog(TAdapterDialogPresenter& APresenter) : FPresenter(APresenter)
{
}

// This path runs only when Run did not finish. The default procedure is put back before destroying
// the window, so messages sent during destruction no longer reach this object.
TAdapterDialog::~TAdapterDialog()
{
    if (FHandle != nullptr) {
        SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW));
        DestroyWindow(FHandle);
    }
}

bool TAdapterDialog::Run(HWND AOwner)
{
    // The static makes the window class register once per process, on the first Run.
    static const ATOM Registered = RegisterWindowClass(AdapterDialogClassName);
    (void)Registered;
    FHandle =
        CreateWindowExW(DialogExStyle, AdapterDialogClassName, platform::Utf8ToWide(texts::AttentionTitle).c_str(),
                        DialogStyle, CW_USEDEFAULT, CW_USEDEFAULT, layout::ClientSize.Width, layout::ClientSize.Height,
                        AOwner, nullptr, GetModuleHandleW(nullptr), nullptr);
    // The object pointer is stored before the procedure is swapped, so ForwardToOwner can find the
    // object for the first message that reaches it.
    SetWindowLongPtrW(FHandle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TAdapterDialog::WindowProc));
    // Fonts are scaled for the window's own DPI, and the controls are made with those fonts.
    FFonts = std::make_unique<TFonts>(WindowDpi(FHandle));
    FControls = std::make_unique<TControlSet>(FHandle, *FFonts);
    CreateControls();
    Render();

    // The size, centred over the owner.
    RECT frame{0, 0, FFonts->Scaled(layout::ClientSize.Width), FFonts->Scaled(layout::ClientSize.Height)};
    // Grows the DPI-scaled client size to the outer size, adding caption and borders.
    AdjustWindowRectEx(&frame, DialogStyle, FALSE, DialogExStyle);
    RECT owner{};
    if (AOwner != nullptr)
        GetWindowRect(AOwner, &owner);
    else
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &owner, 0);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // Centring example: owner left 100 and right 900 with width 400 gives x = (100 + 900 - 400) /
    // 2 = 300.
    SetWindowPos(FHandle, nullptr, (owner.left + owner.right - width) / 2, (owner.top + owner.bottom - height) / 2,
                 width, height, SWP_NOZORDER);

    // The owner is disabled only if it was enabled, so an owner that was already disabled stays
    // disabled afterwards.
    const bool ownerEnabled = AOwner != nullptr && IsWindowEnabled(AOwner) != FALSE;
    if (ownerEnabled)
        EnableWindow(AOwner, FALSE);
    ShowWindow(FHandle, SW_SHOWNORMAL);
    SetFocus(btnCancel);
    MSG message{};
    bool quit = false;
    while (!FDone) {
        // GetMessageW returns 0 on WM_QUIT and -1 on error, and both end the loop. The quit is
        // posted again below so that the outer loop ends as well.
        if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
            quit = true;
            break;
        }
        // IsDialogMessageW handles Tab, Enter and Esc; Esc arrives as IDCANCEL.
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
    // The quit message is reposted only after the window is gone, carrying the same exit code.
    if (quit)
        PostQuitMessage(static_cast<int>(message.wParam));
    return FApplied;
}

void TAdapterDialog::CreateControls()
{
    auto& controls = *FControls;
    constexpr DWORD labelStyle = WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE;
    // The address controls lay out their fields once, when made: they are made in their size.
    const design::TLayout designed = layout::Layout(controls);
    const auto madeSize = [&designed](const design::TControl& AControl) {
        const design::TRect box = design::BoxOf(designed, AControl);
        return SIZE{box.Width, box.Height};
    };
    lblStatus = controls.WrappedLabel(texts::AdapterFound, ciLblStatus, layout::Status);
    // WS_GROUP on the first radio button starts the group that auto radio buttons switch within.
    rbDefault = controls.Button(FPresenter.View().DefaultChoice, ciRbDefault, layout::Default,
                                BS_AUTORADIOBUTTON | BS_MULTILINE | WS_GROUP);
    rbCustom = controls.Button(texts::AdapterCustomChoice, ciRbCustom, layout::Custom, BS_AUTORADIOBUTTON);
    lblIPStatic = controls.Label(texts::AdapterAddressLabel, ciLblIPStatic, layout::AddressLabel, labelStyle);
    ipStatic = controls.AddIPAddress(ciIpStatic, layout::Address, madeSize(layout::Address));
    lblIPMask = controls.Label(texts::MaskLabel, ciLblIPMask, layout::MaskLabel, labelStyle);
    ipMask = controls.AddIPAddress(ciIpMask, layout::Mask, madeSize(layout::Mask));
    // WS_GROUP here closes the radio group, so arrow keys do not move from the radio buttons to
    // the buttons.
    btnApply = controls.Button(texts::AdapterApplyButton, ciBtnApply, layout::Apply, BS_PUSHBUTTON | WS_GROUP);
    btnCancel = controls.Button(texts::CancelButton, ciBtnCancel, layout::Cancel, BS_DEFPUSHBUTTON);
    controls.Place(layout::Layout(controls));
}

void TAdapterDialog::Render()
{
    // Setting checks and addresses can raise notifications; OnCommand ignores them while this flag
    // is set.
    FRendering = true;
    const auto& view = FPresenter.View();
    SendMessageW(rbCustom, BM_SETCHECK, view.Custom ? BST_CHECKED : BST_UNCHECKED, 0);
    SendMessageW(rbDefault, BM_SETCHECK, view.Custom ? BST_UNCHECKED : BST_CHECKED, 0);
    ShowAddressText(ipStatic, view.Address);
    ShowAddressText(ipMask, view.Mask);
    // Labels and fields are enabled together from one view flag.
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
        // An auto radio button has already changed its check by the time BN_CLICKED arrives, so
        // rbCustom's state is the new choice. Render then updates the enabled fields.
        if (ACode == BN_CLICKED && !FRendering) {
            FPresenter.SetCustom(SendMessageW(rbCustom, BM_GETCHECK, 0, 0) == BST_CHECKED);
            Render();
        }
        break;
    case ciIpStatic:
        // Each edit is sent to the presenter right away as dotted text.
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
    // Finish only sets flags; Run's loop sees FDone after the current message and then tears the
    // window down.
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
        // Cancel is the default button, so Enter with no button focused cancels.
        return MAKELRESULT(ciBtnCancel, DC_HASDEFID);
    case WM_CLOSE:
        // Closing the window counts as Cancel.
        Finish(false);
        return 0;
    case WM_DRAWITEM:
        FControls->DrawLabel(*reinterpret_cast<const DRAWITEMSTRUCT*>(ALParam));
        return TRUE;
    case WM_CTLCOLORSTATIC:
        // When ControlColor returns no brush, the message goes on to DefWindowProcW.
        if (HBRUSH brush = FControls->ControlColor(reinterpret_cast<HDC>(AWParam), reinterpret_cast<HWND>(ALParam)))
            return reinterpret_cast<LRESULT>(brush);
        break;
    default:
        break;
    }
    return DefWindowProcW(FHandle, AMessage, AWParam, ALParam);
}
