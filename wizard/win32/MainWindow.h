#pragma once

#include <array>
#include <memory>
#include <optional>

#include <windows.h>

#include "flow/TaskRunner.h"
#include "flow/WizardFlow.h"
#include "win32/Boxes.h"
#include "win32/Controls.h"

class TPageView;

// The wizard's main window on Windows: caption bar, page area with a page per step (one child
// window each, created once, in the steps' order) and the bottom bar (Home, Back, Next, the hidden
// settings button), over the flow that decides everything. It forwards the buttons, shows the page
// the flow switches to, renders the frame and polls the flow's slow work from a timer while the
// flow is busy. Closing asks the exit question. User interface thread only.
class TMainWindow final : public IFlowView {
public:
    // ASession: the run's records and driver (a TDriverSession's for the program's own); the
    // window leaves the driver to its owner. ABoxes must outlive the window.
    TMainWindow(TWizardSession ASession, IWin32Boxes& ABoxes);
    // Destroys the window if it is still there, after every page's work has ended.
    ~TMainWindow() override;

    TMainWindow(const TMainWindow&) = delete;
    TMainWindow& operator=(const TMainWindow&) = delete;

    HWND Handle() const { return FHandle; }
    TWizardFlow& Flow() { return *FFlow; }
    // The child window of AStep's page: its controls are found under it by their ids.
    HWND PageHandle(TStep AStep) const;
    // Shows the window; the first time, the flow starts on the first page.
    void Show(int AShowCommand = SW_SHOWNORMAL);
    // Whether the window still exists (it is destroyed when the exit question is answered Yes).
    bool Alive() const { return FHandle != nullptr; }

    // For a message loop: Tab, Enter, Esc and mnemonics of this window; true when AMessage was
    // taken.
    bool TranslateKeys(MSG& AMessage);

    // IFlowView
    void SwitchPage(std::optional<TStep> AOld, TStep ANew) override;
    void FrameChanged() override;
    void CloseWindow() override;

private:
    static LRESULT CALLBACK WindowProc(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam);
    LRESULT HandleMessage(UINT AMessage, WPARAM AWParam, LPARAM ALParam);
    void CreateControls();
    void CreatePages();
    void CreatePage(TStep AStep);
    template <typename TView, typename TPresenter>
    void AddPage(TStep AStep);
    void LayoutControls();
    // The frame's controls as designed, the navigation buttons fitted to their texts.
    void PlaceFrame();
    // The Home and settings buttons' images at the present DPI.
    void SetButtonIcons();
    void OnCommand(int AId);
    void OnClose();
    void OnDpiChanged(UINT ADpi, const RECT& ASuggested);
    // Whether AControl is a control of this window that may have the focus now.
    bool TakesFocus(HWND AControl) const;
    // Next when it may be pressed, else the first control of the tab order.
    void FocusDefault();

    IWin32Boxes& FBoxes;
    HWND FHandle = nullptr;
    UINT FDpi = USER_DEFAULT_SCREEN_DPI;
    // The client size before scaling: the design size, grown for the largest page.
    design::TSize FDesignClient;
    TFonts FFonts;
    HWND pnlTop = nullptr;
    HWND bvl2 = nullptr;
    HWND bvl1 = nullptr;
    HWND btnHome = nullptr;
    HWND btnPrev = nullptr;
    HWND btnNext = nullptr;
    HWND btnMenu = nullptr;
    // The control that had the focus when the window was last deactivated.
    HWND FLastFocus = nullptr;
    std::unique_ptr<TControlSet> FControls;
    std::unique_ptr<TToolTips> FToolTips;

    std::unique_ptr<IFlowDialogs> FDialogs;
    TThreadTaskRunner FRunner;
    std::unique_ptr<TWizardFlow> FFlow;
    std::array<std::unique_ptr<TPageView>, StepCount> FPages;
    bool FShown = false;
    bool FTaskTimer = false;
    // The exit question was answered Yes: the thread's message loop ends with the window.
    bool FClosedByUser = false;
};

// Runs the thread's message loop until WM_QUIT, with AWindow's keyboard handling; the exit code.
int RunMessageLoop(TMainWindow& AWindow);
