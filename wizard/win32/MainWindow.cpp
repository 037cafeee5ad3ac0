/*
 * Builds the wizard's main window: registers its class once, creates the frame controls and one
 * page per step, sizes the client to fit the largest page at the window's DPI, and hands every
 * decision to TWizardFlow. The flow calls back through IFlowView, and each presenter's change
 * callback re-renders its page. Messages reach HandleMessage through ForwardToOwner once
 * GWLP_USERDATA holds the object, and WM_TIMER polls the flow while it is busy. Construction goes
 * fonts and controls, then flow, then pages, then layout; destruction detaches the flow's
 * callbacks and waits for the task runner before freeing pages.
 */
#include "win32/MainWindow.h"

#include <algorithm>

#include "flow/AddressPresenter.h"
#include "flow/CheckProxyPresenter.h"
#include "flow/ConnectDevicePresenter.h"
#include "flow/SearchDevicePresenter.h"
#include "flow/SelectWifiModePresenter.h"
#include "flow/SelectWorkTypePresenter.h"
#include "flow/WifiPointPresenter.h"
#include "flow/WorkProgressPresenter.h"
#include "platform/WideText_win32.h"
#include "win32/CheckProxyPage.h"
#include "win32/ConnectDevicePage.h"
#include "win32/ControlIds.h"
#include "win32/FlowBoxes.h"
#include "win32/Images.h"
#include "win32/SearchDevicePage.h"
#include "win32/SelectWifiModePage.h"
#include "win32/SelectWorkTypePage.h"
#include "win32/SetupAddressPage.h"
#include "win32/SetupWifiPointPage.h"
#include "win32/WorkProgressPage.h"

namespace layout = design::main_window;

namespace {

// The caption control's background and the band WM_PAINT fills left of it share this colour, so
// the two read as one bar.
constexpr COLORREF CaptionBackground = RGB(255, 255, 255);
// LayoutControls passes these same styles to AdjustWindowRectEx, so the outer size it computes
// only fits while both agree.
constexpr DWORD WindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
// WS_EX_CONTROLPARENT lets dialog navigation (IsDialogMessageW, GetNextDlgTabItem) step into the
// pages' child windows.
constexpr DWORD WindowExStyle = WS_EX_CONTROLPARENT;
constexpr UINT_PTR TaskTimer = 1;

} // namespace

TMainWindow::TMainWindow(TWizardSession ASession, IWin32Boxes& ABoxes) : FBoxes(ABoxes)
{
    // The static local registers the class once per process, on the first construction; icons are
    // sized from the system's icon metrics.
    static const ATOM Registered =
        RegisterWindowClass(MainWindowClassName, ApplicationIcon(GetSystemMetrics(SM_CXICON)),
                            ApplicationIcon(GetSystemMetrics(SM_CXSMICON)));
    (void)Registered;
    FHandle = CreateWindowExW(WindowExStyle, MainWindowClassName, platform::Utf8ToWide(texts::WindowTitle()).c_str(),
                              WindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, layout::ClientSize.Width,
                              layout::ClientSize.Height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // The object goes into GWLP_USERDATA before the procedure is swapped, so ForwardToOwner finds
    // it from the first forwarded message; messages sent during CreateWindowExW went to
    // DefWindowProcW.
    SetWindowLongPtrW(FHandle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TMainWindow::WindowProc));
    // The DPI is known only once the window exists, and the fonts must have it before any control
    // is made.
    FDpi = WindowDpi(FHandle);
    FFonts.SetDpi(FDpi);
    FControls = std::make_unique<TControlSet>(FHandle, FFonts);
    // Starts at the base design size; each AddPage grows it for its page.
    FDesignClient = layout::ClientSize;
    CreateControls();

    auto boxes = std::make_unique<TFlowBoxes>(FBoxes);
    // Boxes are owned by the main window.
    boxes->SetOwner(FHandle);
    FDialogs = std::move(boxes);
    FFlow = std::make_unique<TWizardFlow>(std::move(ASession), *FDialogs, FRunner);
    CreatePages();
    // The view is attached only after every page exists, so SwitchPage can always find one.
    FFlow->SetView(this);
    // Layout comes last because FDesignClient is final only after all pages have grown it.
    LayoutControls();
}

TMainWindow::~TMainWindow()
{
    // After WM_NCDESTROY the handle is null and the timer died with the window.
    if (FHandle != nullptr)
        KillTimer(FHandle, TaskTimer);
    // Detaching the view and the change callbacks keeps flow work during teardown from reaching
    // the window or the pages whose raw pointers the callbacks capture.
    FFlow->SetView(nullptr);
    for (const auto step : AllSteps)
        FFlow->Presenter(step).SetOnChange(nullptr);
    // A slow read still running ends before its pages go; the progress page's task is waited for
    // as the flow goes.
    FRunner.Wait();
    // Pages are freed before the flow whose presenters they were built with.
    for (auto& page : FPages)
        page.reset();
    FFlow.reset();
    if (FHandle != nullptr) {
        // Restoring DefWindowProcW first keeps the messages of destruction away from a
        // half-destroyed object.
        SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW));
        DestroyWindow(FHandle);
    }
}

void TMainWindow::CreateControls()
{
    auto& controls = *FControls;
    // SS_CENTERIMAGE centres the caption vertically and SS_ENDELLIPSIS cuts a long caption with an
    // ellipsis.
    pnlTop = controls.Label("", ciPnlTop, layout::Caption,
                            WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX | SS_ENDELLIPSIS);
    controls.SetBackground(pnlTop, CaptionBackground);
    // The bevels are empty etched-line statics.
    bvl2 = controls.Label("", ciBvl2, layout::CaptionBevel, WS_VISIBLE | SS_ETCHEDHORZ);
    bvl1 = controls.Label("", ciBvl1, layout::BottomBevel, WS_VISIBLE | SS_ETCHEDHORZ);

    // The tab order: the page's controls come first (pages are inserted before btnHome), then the
    // bottom bar left to right.
    btnHome = controls.Button("", ciBtnHome, layout::Home, BS_PUSHBUTTON | BS_ICON);
    btnPrev = controls.Button(texts::BackButton, ciBtnPrev, layout::Back);
    btnNext = controls.Button(texts::NextButton, ciBtnNext, layout::Next, BS_DEFPUSHBUTTON);
    // Made without WS_VISIBLE, so the settings button stays hidden.
    btnMenu = controls.Add(L"BUTTON", "", BS_PUSHBUTTON | BS_ICON | WS_TABSTOP, ciBtnMenu, layout::Settings);
    SetButtonIcons();
    FToolTips = std::make_unique<TToolTips>(FHandle);
    FToolTips->Add(btnHome, texts::HomeHint);
    FToolTips->Add(btnMenu, texts::SettingsHint);
}

void TMainWindow::SetButtonIcons()
{
    // Design pixels scaled to the DPI: a 16-pixel design icon at 144 DPI comes out at 24 pixels.
    const int size = FFonts.Scaled(layout::ImageButtonIconSize);
    SendMessageW(btnHome, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(ButtonIcon(imHome, size)));
    SendMessageW(btnMenu, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(ButtonIcon(imSettings, size)));
}

void TMainWindow::CreatePages()
{
    for (const auto step : AllSteps)
        CreatePage(step);
}

void TMainWindow::CreatePage(TStep AStep)
{
    // One view per step, no default: a step without its page does not build.
    using enum TStep;
    // Each step needs a case; the four address steps each get their own TSetupAddressPage
    // instance.
    switch (AStep) {
    case stConnectDevice:
        return AddPage<TConnectDevicePage, TConnectDevicePresenter>(AStep);
    case stSearchDevice:
        return AddPage<TSearchDevicePage, TSearchDevicePresenter>(AStep);
    case stSelectWorkType:
        return AddPage<TSelectWorkTypePage, TSelectWorkTypePresenter>(AStep);
    case stSetupNCMParams:
    case stSetupRNDISParams:
    case stSetupEthernetParams:
    case stSetupWifiParams:
        return AddPage<TSetupAddressPage, TAddressPresenter>(AStep);
    case stWorkProgress:
        return AddPage<TWorkProgressPage, TWorkProgressPresenter>(AStep);
    case stCheckProxy:
        return AddPage<TCheckProxyPage, TCheckProxyPresenter>(AStep);
    case stSelectWifiMode:
        return AddPage<TSelectWifiModePage, TSelectWifiModePresenter>(AStep);
    case stSetupWifiPoint:
        return AddPage<TSetupWifiPointPage, TWifiPointPresenter>(AStep);
    }
}

template <typename TView, typename TPresenter>
void TMainWindow::AddPage(TStep AStep)
{
    // TPresenter must be the type the flow made for AStep.
    auto& presenter = FFlow->PresenterAs<TPresenter>(AStep);
    auto page = std::make_unique<TView>(presenter, AStep);
    page->Create(FHandle, FFonts);
    // In the tab order before the bottom bar.
    SetWindowPos(page->Handle(), bvl1, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    auto* view = page.get();
    // The raw view pointer stays valid until the destructor clears this callback.
    presenter.SetOnChange([view] { view->Render(); });
    FDesignClient = layout::GrownClient(FDesignClient, page->DesignSize());
    // Rendered once while still hidden, so the first switch shows current content.
    page->Render();
    // at() throws on an index beyond StepCount.
    FPages.at(StepIndex(AStep)) = std::move(page);
}

HWND TMainWindow::PageHandle(TStep AStep) const
{
    return FPages.at(StepIndex(AStep))->Handle();
}

void TMainWindow::LayoutControls()
{
    // The scaled client rectangle grows by the caption and borders of these styles to give the
    // outer window size.
    RECT frame{0, 0, FFonts.Scaled(FDesignClient.Width), FFonts.Scaled(FDesignClient.Height)};
    AdjustWindowRectEx(&frame, WindowStyle, FALSE, WindowExStyle);
    SetWindowPos(FHandle, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    PlaceFrame();
    // Every page gets the same site box; only the shown one is visible.
    const design::TRect site = layout::SiteBox(FDesignClient);
    for (const auto& page : FPages)
        if (page) {
            FControls->Place(page->Handle(), site);
            page->Resize({site.Width, site.Height});
        }
    // Erases the whole client, so the caption band is repainted at its new size.
    InvalidateRect(FHandle, nullptr, TRUE);
}

void TMainWindow::PlaceFrame()
{
    // Layout measures through FControls' NaturalSize, fitting the navigation buttons to their
    // present texts.
    auto frame = layout::Layout(FDesignClient, *FControls);
    for (auto& [Control, Box] : frame)
        if (Control == &layout::Caption) {
            // A static control has no indent of its own: the caption's control starts at the
            // indent, and WM_PAINT paints the bar's band left of it in the same colour.
            Box.Left += layout::CaptionIndent;
            // With an indent of 8 and a caption box 400 wide at 0, the control sits at 8 and is
            // 392 wide.
            Box.Width -= layout::CaptionIndent;
        }
    FControls->Place(frame);
}

void TMainWindow::Show(int AShowCommand)
{
    ShowWindow(FHandle, AShowCommand);
    UpdateWindow(FHandle);
    // The flow starts only once; later calls just show the window.
    if (!FShown) {
        FShown = true;
        FFlow->Start();
    }
}

bool TMainWindow::TranslateKeys(MSG& AMessage)
{
    if (FHandle == nullptr)
        return false;
    // PressFocusedButton goes first, so Enter presses the focused button rather than
    // IsDialogMessageW's default button.
    return PressFocusedButton(FHandle, AMessage) || IsDialogMessageW(FHandle, &AMessage) != FALSE;
}

void TMainWindow::SwitchPage(std::optional<TStep> AOld, TStep ANew)
{
    if (AOld)
        ShowWindow(PageHandle(*AOld), SW_HIDE);
    // SW_SHOWNA shows the page without activating it.
    ShowWindow(PageHandle(ANew), SW_SHOWNA);
    // The focus left with a hidden page: it goes where it would on a new window.
    if (!TakesFocus(GetFocus()))
        FocusDefault();
}

bool TMainWindow::TakesFocus(HWND AControl) const
{
    return AControl != nullptr && IsChild(FHandle, AControl) != FALSE && IsWindowVisible(AControl) != FALSE &&
           IsWindowEnabled(AControl) != FALSE;
}

void TMainWindow::FocusDefault()
{
    // While inactive, focus is set later by WM_ACTIVATE.
    if (GetActiveWindow() != FHandle)
        return;
    if (TakesFocus(btnNext)) {
        SetFocus(btnNext);
        return;
    }
    // The first control of the tab order, from the page down to the bottom bar.
    HWND first = GetNextDlgTabItem(FHandle, nullptr, FALSE);
    // With no tab item able to take it, the window itself keeps the focus so keys still arrive.
    SetFocus(TakesFocus(first) ? first : FHandle);
}

void TMainWindow::FrameChanged()
{
    const auto& frame = FFlow->Frame();
    SetEnabled(btnNext, FFlow->NextUsable());
    SetEnabled(btnPrev, FFlow->PrevUsable());
    SetEnabled(btnHome, FFlow->HomeUsable());
    SetEnabled(btnMenu, frame.SettingsEnabled);
    UpdateControlText(btnNext, frame.NextText);
    UpdateControlText(btnPrev, frame.PrevText);
    // Placed after the texts change, because the buttons are fitted to their texts.
    PlaceFrame();
    UpdateControlText(pnlTop, frame.Caption);
    FControls->SetTextColor(pnlTop, frame.CaptionColor);
    // A button that lost the focus by being disabled hands it on.
    if (GetFocus() == nullptr || (IsChild(FHandle, GetFocus()) != FALSE && !TakesFocus(GetFocus())))
        FocusDefault();
    const bool busy = FFlow->Busy();
    // The timer is started or stopped only when busy changes, so repeated calls do not restart it.
    if (busy != FTaskTimer) {
        FTaskTimer = busy;
        if (busy)
            SetTimer(FHandle, TaskTimer, TWizardFlow::PollIntervalMs, nullptr);
        else
            KillTimer(FHandle, TaskTimer);
    }
}

void TMainWindow::CloseWindow()
{
    PostMessageW(FHandle, WM_CLOSE, 0, 0);
}

void TMainWindow::OnClose()
{
    // A No answer leaves the window as it was.
    if (!FDialogs->ConfirmExit())
        return;
    FFlow->CloseEvent();
    // Set before DestroyWindow, because WM_NCDESTROY inside it reads the flag to end the message
    // loop.
    FClosedByUser = true;
    DestroyWindow(FHandle);
}

void TMainWindow::OnCommand(int AId)
{
    switch (AId) {
    case ciBtnNext:
        if (FFlow->NextUsable())
            FFlow->PressNext();
        break;
    case ciBtnPrev:
        if (FFlow->PrevUsable())
            FFlow->PressPrev();
        break;
    case ciBtnHome:
        if (FFlow->HomeUsable())
            FFlow->PressHome();
        break;
    case IDCANCEL:
        // Esc: the close question.
        PostMessageW(FHandle, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

void TMainWindow::OnDpiChanged(UINT ADpi, const RECT& ASuggested)
{
    FDpi = ADpi;
    FFonts.SetDpi(ADpi);
    FControls->RefreshFonts();
    for (const auto& page : FPages)
        page->RefreshFonts();
    SetWindowPos(FHandle, nullptr, ASuggested.left, ASuggested.top, ASuggested.right - ASuggested.left,
                 ASuggested.bottom - ASuggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    SetButtonIcons();
    LayoutControls();
}

LRESULT CALLBACK TMainWindow::WindowProc(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam)
{
    return ForwardToOwner(AWindow, AMessage, AWParam, ALParam, &TMainWindow::HandleMessage);
}

LRESULT TMainWindow::HandleMessage(UINT AMessage, WPARAM AWParam, LPARAM ALParam)
{
    switch (AMessage) {
    case WM_COMMAND:
        OnCommand(LOWORD(AWParam));
        return 0;
    case DM_GETDEFID:
        // Tells IsDialogMessageW that Enter presses Next.
        return MAKELRESULT(ciBtnNext, DC_HASDEFID);
    case WM_TIMER:
        // Other timer ids are ignored.
        if (AWParam == TaskTimer)
            FFlow->Poll();
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_ACTIVATE:
        // The focused control is kept while a box or another program is active, as in a dialog.
        if (LOWORD(AWParam) == WA_INACTIVE) {
            if (HWND focus = GetFocus(); TakesFocus(focus))
                FLastFocus = focus;
        } else if (TakesFocus(FLastFocus)) {
            SetFocus(FLastFocus);
        } else {
            FocusDefault();
        }
        return 0;
    case WM_SETFOCUS:
        if (TakesFocus(FLastFocus))
            SetFocus(FLastFocus);
        else
            FocusDefault();
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(FHandle, &paint);
        // The band is recomputed from the same layout PlaceFrame uses, at the caption's full width
        // before its indent.
        const design::TRect caption = design::BoxOf(layout::Layout(FDesignClient, *FControls), layout::Caption);
        RECT band{0, 0, FFonts.Scaled(caption.Width), FFonts.Scaled(caption.Height)};
        HBRUSH white = CreateSolidBrush(CaptionBackground);
        FillRect(dc, &band, white);
        DeleteObject(white);
        EndPaint(FHandle, &paint);
        return 0;
    }
    case WM_CTLCOLORSTATIC:
        if (HBRUSH brush = FControls->ControlColor(reinterpret_cast<HDC>(AWParam), reinterpret_cast<HWND>(ALParam)))
            return reinterpret_cast<LRESULT>(brush);
        // Controls with the default look fall through to DefWindowProcW.
        break;
    case WM_DPICHANGED:
        // HIWORD carries the Y DPI; ALParam points to the rectangle Windows suggests for the new
        // DPI.
        OnDpiChanged(HIWORD(AWParam), *reinterpret_cast<const RECT*>(ALParam));
        return 0;
    case WM_NCDESTROY: {
        // Clearing FHandle makes Alive false and lets the destructor skip the timer and
        // DestroyWindow.
        HWND handle = FHandle;
        FHandle = nullptr;
        // Only a close confirmed by the user ends the thread's loop; destruction from the
        // destructor does not.
        if (FClosedByUser)
            PostQuitMessage(0);
        return DefWindowProcW(handle, AMessage, AWParam, ALParam);
    }
    default:
        break;
    }
    return DefWindowProcW(FHandle, AMessage, AWParam, ALParam);
}

int RunMessageLoop(TMainWindow& AWindow)
{
    MSG message{};
    // GetMessageW returns -1 on error, which also ends the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (AWindow.TranslateKeys(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // On WM_QUIT, wParam holds the code given to PostQuitMessage, here 0.
    return static_cast<int>(message.wParam);
}
