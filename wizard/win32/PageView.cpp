/*
 * Base window for a wizard page: creates a hidden child window, routes its messages to the derived
 * page's virtual handlers, places the controls from the page's design and tracks which timers run.
 * Create must run before anything touches Controls(). The page window can be destroyed with its
 * parent before the object; WM_NCDESTROY then clears the handle and the destructor leaves the
 * window alone.
 */
#include "win32/PageView.h"

#include "win32/ControlIds.h"

TPageView::~TPageView()
{
    if (FHandle != nullptr) {
        for (const auto& [Timer, Running] : FTimers)
            if (Running)
                KillTimer(FHandle, Timer);
        // The default procedure is put back first, so messages sent while the window is destroyed
        // no longer reach this object, whose derived part is already gone.
        SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW));
        DestroyWindow(FHandle);
    }
}

void TPageView::Create(HWND AParent, TFonts& AFonts)
{
    // Registered once, on the first Create, through the function-local static.
    static const ATOM Registered = RegisterWindowClass(PageWindowClassName);
    (void)Registered;
    // The child id is ciPageBase plus the step's id, one per step; WS_EX_CONTROLPARENT lets tab
    // navigation enter the page's controls.
    FHandle = CreateWindowExW(WS_EX_CONTROLPARENT, PageWindowClassName, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0,
                              FDesignSize.Width, FDesignSize.Height, AParent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(ciPageBase + StepId(FStep))),
                              GetModuleHandleW(nullptr), nullptr);
    // Stored before WindowProc is installed, so the pointer is there from its first message.
    SetWindowLongPtrW(FHandle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TPageView::WindowProc));
    // The control set exists before CreateControls, which the derived page implements with it.
    FControls = std::make_unique<TControlSet>(FHandle, AFonts);
    CreateControls();
}

void TPageView::Resize(design::TSize ASize)
{
    FSize = ASize;
    LayOut();
}

void TPageView::LayOut()
{
    Controls().Place(Design(FSize, Controls()));
    LaidOut();
}

void TPageView::RefreshFonts()
{
    Controls().RefreshFonts();
}

void TPageView::RunTimer(UINT_PTR ATimer, int AIntervalMs, bool ARun)
{
    if (FHandle == nullptr)
        return;
    // Records each timer's state, so repeated renders with the same flag neither restart a running
    // timer nor kill a stopped one; SetTimer on a running id would restart its interval.
    bool& running = FTimers[ATimer];
    if (running == ARun)
        return;
    running = ARun;
    if (ARun)
        SetTimer(FHandle, ATimer, static_cast<UINT>(AIntervalMs), nullptr);
    else
        KillTimer(FHandle, ATimer);
}

LRESULT CALLBACK TPageView::WindowProc(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam)
{
    return ForwardToOwner(AWindow, AMessage, AWParam, ALParam, &TPageView::HandleMessage);
}

LRESULT TPageView::HandleMessage(UINT AMessage, WPARAM AWParam, LPARAM ALParam)
{
    switch (AMessage) {
    case WM_COMMAND:
        // lParam is zero for menu and accelerator commands; only control notifications go to
        // OnCommand.
        if (ALParam != 0)
            OnCommand(LOWORD(AWParam), HIWORD(AWParam));
        return 0;
    case WM_NOTIFY:
        return OnNotify(*reinterpret_cast<const NMHDR*>(ALParam));
    case WM_TIMER:
        OnTimer(AWParam);
        return 0;
    case WM_NCDESTROY: {
        // Destroyed with the main window: nothing of it is left to free.
        HWND handle = FHandle;
        // Windows removes the window's timers with it, so they are forgotten here, and the null
        // handle keeps the destructor and RunTimer from touching the destroyed window.
        FHandle = nullptr;
        FTimers.clear();
        return DefWindowProcW(handle, AMessage, AWParam, ALParam);
    }
    case WM_DRAWITEM:
        // Owner-drawn static labels are drawn by the control set; any other item goes to the page.
        if (const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(ALParam); item.CtlType == ODT_STATIC)
            Controls().DrawLabel(item);
        else
            OnDrawItem(item);
        return TRUE;
    case WM_CTLCOLORLISTBOX:
        // The choice lists lie on the page's face, as the page's texts do.
        SetBkColor(reinterpret_cast<HDC>(AWParam), GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
        // A null brush from the control set means default colouring.
        if (HBRUSH brush = Controls().ControlColor(reinterpret_cast<HDC>(AWParam), reinterpret_cast<HWND>(ALParam)))
            return reinterpret_cast<LRESULT>(brush);
        break;
    default:
        break;
    }
    return DefWindowProcW(FHandle, AMessage, AWParam, ALParam);
}
