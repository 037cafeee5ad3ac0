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
#include "win32/ControlIds.h"
#include "win32/FlowBoxes.h"
#include "win32/Images.h"
#include "win32/Pages.h"

namespace {

constexpr int ClientWidth = 730;
constexpr int ClientHeight = 409;
constexpr int TopHeight = 41;
constexpr int BottomHeight = 66;
constexpr int BevelHeight = 2;
constexpr int ImageButtonWidth = 41;
constexpr int ImageButtonHeight = 34;
constexpr int ImageButtonMargin = 8;
constexpr int ImageButtonTop = 16;
constexpr int ButtonsWidth = 297;
constexpr int ButtonsTop = 8;
constexpr int NavButtonWidth = 132;
constexpr int NavButtonHeight = 33;
constexpr int NavButtonTop = 9;
constexpr int PrevButtonLeft = 10;
constexpr int NavButtonGap = ButtonsWidth - 2 * PrevButtonLeft - 2 * NavButtonWidth;
// Room a push button's frame and margins take beside its text, so that no text touches the edges.
constexpr int ButtonTextPadding = 24;
constexpr int CaptionIndent = 12;
constexpr TFontSpec CaptionFont{L"Arial", 15, true};
constexpr COLORREF CaptionBackground = RGB(255, 255, 255);
constexpr DWORD WindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD WindowExStyle = WS_EX_CONTROLPARENT;
// How often the window asks the flow whether its slow work has ended.
constexpr UINT TaskPollMs = 20;
constexpr UINT_PTR TaskTimer = 1;

} // namespace

TMainWindow::TMainWindow(TWizardSession ASession, IWin32Boxes& ABoxes) : FBoxes(ABoxes)
{
    static const ATOM Registered =
        RegisterWindowClass(MainWindowClassName, ApplicationIcon(GetSystemMetrics(SM_CXICON)),
                            ApplicationIcon(GetSystemMetrics(SM_CXSMICON)));
    (void)Registered;
    FHandle = CreateWindowExW(WindowExStyle, MainWindowClassName, platform::Utf8ToWide(texts::WindowTitle()).c_str(),
                              WindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, ClientWidth, ClientHeight, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(FHandle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TMainWindow::WindowProc));
    FDpi = WindowDpi(FHandle);
    FFonts.SetDpi(FDpi);
    FControls = std::make_unique<TControlSet>(FHandle, FFonts);
    FDesignClient = SIZE{ClientWidth, ClientHeight};
    CreateControls();

    auto boxes = std::make_unique<TFlowBoxes>(FBoxes);
    boxes->SetOwner(FHandle);
    FDialogs = std::move(boxes);
    FFlow = std::make_unique<TWizardFlow>(std::move(ASession), *FDialogs, FRunner);
    CreatePages();
    FFlow->SetView(this);
    LayoutControls();
}

TMainWindow::~TMainWindow()
{
    if (FHandle != nullptr)
        KillTimer(FHandle, TaskTimer);
    FFlow->SetView(nullptr);
    for (const auto step : AllSteps)
        FFlow->Presenter(step).SetOnChange(nullptr);
    // A slow read still running ends before its pages go; the progress page's task is waited for
    // as the flow goes.
    FRunner.Wait();
    for (auto& page : FPages)
        page.reset();
    FFlow.reset();
    if (FHandle != nullptr) {
        SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW));
        DestroyWindow(FHandle);
    }
}

void TMainWindow::CreateControls()
{
    auto& controls = *FControls;
    pnlTop = controls.Add(L"STATIC", "", WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX | SS_ENDELLIPSIS, ciPnlTop,
                          CaptionFont);
    controls.SetBackground(pnlTop, CaptionBackground);
    bvl2 = controls.Add(L"STATIC", "", WS_VISIBLE | SS_ETCHEDHORZ, ciBvl2, WindowFont);
    bvl1 = controls.Add(L"STATIC", "", WS_VISIBLE | SS_ETCHEDHORZ, ciBvl1, WindowFont);

    // The tab order: the page's controls come first (pages are inserted before btnHome), then the
    // bottom bar left to right.
    btnHome = controls.Button("", ciBtnHome, WindowFont, BS_PUSHBUTTON | BS_ICON);
    SendMessageW(btnHome, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(ButtonIcon(imHome, FFonts.Scaled(24))));
    btnPrev = controls.Button(texts::BackButton, ciBtnPrev);
    btnNext = controls.Button(texts::NextButton, ciBtnNext, WindowFont, BS_DEFPUSHBUTTON);
    btnMenu = controls.Add(L"BUTTON", "", BS_PUSHBUTTON | BS_ICON | WS_TABSTOP, ciBtnMenu, WindowFont);
    SendMessageW(btnMenu, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(ButtonIcon(imSettings, FFonts.Scaled(24))));
    FToolTips = std::make_unique<TToolTips>(FHandle);
    FToolTips->Add(btnHome, texts::HomeHint);
    FToolTips->Add(btnMenu, texts::SettingsHint);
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
        return AddPage<TAddressPage, TAddressPresenter>(AStep);
    case stWorkProgress:
        return AddPage<TWorkProgressPage, TWorkProgressPresenter>(AStep);
    case stCheckProxy:
        return AddPage<TCheckProxyPage, TCheckProxyPresenter>(AStep);
    case stSelectWifiMode:
        return AddPage<TSelectWifiModePage, TSelectWifiModePresenter>(AStep);
    case stSetupWifiPoint:
        return AddPage<TWifiPointPage, TWifiPointPresenter>(AStep);
    }
}

template <typename TView, typename TPresenter>
void TMainWindow::AddPage(TStep AStep)
{
    auto& presenter = FFlow->PresenterAs<TPresenter>(AStep);
    auto page = std::make_unique<TView>(presenter, AStep);
    page->Create(FHandle, FFonts);
    // In the tab order before the bottom bar.
    SetWindowPos(page->Handle(), bvl1, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    auto* view = page.get();
    presenter.SetOnChange([view] { view->Render(); });
    const SIZE site{FDesignClient.cx, FDesignClient.cy - TopHeight - BottomHeight};
    FDesignClient.cx += std::max(0L, page->DesignSize().cx - site.cx);
    FDesignClient.cy += std::max(0L, page->DesignSize().cy - site.cy);
    page->Render();
    FPages.at(StepIndex(AStep)) = std::move(page);
}

HWND TMainWindow::PageHandle(TStep AStep) const
{
    return FPages.at(StepIndex(AStep))->Handle();
}

void TMainWindow::LayoutControls()
{
    RECT frame{0, 0, FFonts.Scaled(FDesignClient.cx), FFonts.Scaled(FDesignClient.cy)};
    AdjustWindowRectEx(&frame, WindowStyle, FALSE, WindowExStyle);
    SetWindowPos(FHandle, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    const auto& controls = *FControls;
    const int w = FDesignClient.cx;
    const int h = FDesignClient.cy;
    controls.Place(pnlTop, CaptionIndent, 0, w - CaptionIndent, TopHeight - BevelHeight);
    controls.Place(bvl2, 0, TopHeight - BevelHeight, w, BevelHeight);
    const int bottom = h - BottomHeight;
    controls.Place(bvl1, 0, bottom, w, BevelHeight);
    controls.Place(btnHome, ImageButtonMargin, bottom + ImageButtonTop, ImageButtonWidth, ImageButtonHeight);
    controls.Place(btnMenu, w - ImageButtonMargin - ImageButtonWidth, bottom + ImageButtonTop, ImageButtonWidth,
                   ImageButtonHeight);
    PlaceNavButtons();
    for (const auto& page : FPages)
        if (page) {
            controls.Place(page->Handle(), 0, TopHeight, w, h - TopHeight - BottomHeight);
            page->Resize(SIZE{w, h - TopHeight - BottomHeight});
        }
    InvalidateRect(FHandle, nullptr, TRUE);
}

void TMainWindow::PlaceNavButtons()
{
    const auto& controls = *FControls;
    const auto fitted = [&controls](HWND AButton) {
        return std::max(NavButtonWidth, static_cast<int>(controls.TextSize(AButton).cx) + ButtonTextPadding);
    };
    const int prevWidth = fitted(btnPrev);
    const int nextWidth = fitted(btnNext);
    const int buttonsWidth = PrevButtonLeft + prevWidth + NavButtonGap + nextWidth + PrevButtonLeft;
    const int buttonsLeft = (FDesignClient.cx - buttonsWidth) / 2;
    const int top = FDesignClient.cy - BottomHeight + ButtonsTop + NavButtonTop;
    controls.Place(btnPrev, buttonsLeft + PrevButtonLeft, top, prevWidth, NavButtonHeight);
    controls.Place(btnNext, buttonsLeft + PrevButtonLeft + prevWidth + NavButtonGap, top, nextWidth, NavButtonHeight);
}

void TMainWindow::Show(int AShowCommand)
{
    ShowWindow(FHandle, AShowCommand);
    UpdateWindow(FHandle);
    if (!FShown) {
        FShown = true;
        FFlow->Start();
    }
}

bool TMainWindow::TranslateKeys(MSG& AMessage)
{
    if (FHandle == nullptr)
        return false;
    return PressFocusedButton(FHandle, AMessage) || IsDialogMessageW(FHandle, &AMessage) != FALSE;
}

void TMainWindow::SwitchPage(std::optional<TStep> AOld, TStep ANew)
{
    if (AOld)
        ShowWindow(PageHandle(*AOld), SW_HIDE);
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
    if (GetActiveWindow() != FHandle)
        return;
    if (TakesFocus(btnNext)) {
        SetFocus(btnNext);
        return;
    }
    // The first control of the tab order, from the page down to the bottom bar.
    HWND first = GetNextDlgTabItem(FHandle, nullptr, FALSE);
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
    PlaceNavButtons();
    UpdateControlText(pnlTop, frame.Caption);
    FControls->SetTextColor(pnlTop, frame.CaptionColor);
    // A button that lost the focus by being disabled hands it on.
    if (GetFocus() == nullptr || (IsChild(FHandle, GetFocus()) != FALSE && !TakesFocus(GetFocus())))
        FocusDefault();
    const bool busy = FFlow->Busy();
    if (busy != FTaskTimer) {
        FTaskTimer = busy;
        if (busy)
            SetTimer(FHandle, TaskTimer, TaskPollMs, nullptr);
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
    if (!FDialogs->ConfirmExit())
        return;
    FFlow->CloseEvent();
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
    SendMessageW(btnHome, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(ButtonIcon(imHome, FFonts.Scaled(24))));
    SendMessageW(btnMenu, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(ButtonIcon(imSettings, FFonts.Scaled(24))));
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
        return MAKELRESULT(ciBtnNext, DC_HASDEFID);
    case WM_TIMER:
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
        RECT band{0, 0, FFonts.Scaled(FDesignClient.cx), FFonts.Scaled(TopHeight - BevelHeight)};
        HBRUSH white = CreateSolidBrush(CaptionBackground);
        FillRect(dc, &band, white);
        DeleteObject(white);
        EndPaint(FHandle, &paint);
        return 0;
    }
    case WM_CTLCOLORSTATIC:
        if (HBRUSH brush = FControls->ControlColor(reinterpret_cast<HDC>(AWParam), reinterpret_cast<HWND>(ALParam)))
            return reinterpret_cast<LRESULT>(brush);
        break;
    case WM_DPICHANGED:
        OnDpiChanged(HIWORD(AWParam), *reinterpret_cast<const RECT*>(ALParam));
        return 0;
    case WM_NCDESTROY: {
        HWND handle = FHandle;
        FHandle = nullptr;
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
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (AWindow.TranslateKeys(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
