#pragma once

#include <map>
#include <memory>

#include <windows.h>

#include "flow/Step.h"
#include "win32/Controls.h"

// The base of every wizard page on Windows: a child window of the main window holding the page's
// controls, a view of its presenter in wizard/flow. It lays out the controls, renders the
// presenter's view state when the presenter says it changed, and hands the engineer's input to
// the presenter. What a page offers, enables and which page follows are the flow's.
// User interface thread only.
class TPageView {
public:
    // ADesignSize: the client size the page needs in design pixels; the main window grows to hold it.
    TPageView(TStep AStep, design::TSize ADesignSize) : FStep(AStep), FDesignSize(ADesignSize), FSize(ADesignSize) {}
    virtual ~TPageView();
    TPageView(const TPageView&) = delete;
    TPageView& operator=(const TPageView&) = delete;

    // Makes the page's window under AParent (hidden) and its controls.
    void Create(HWND AParent, TFonts& AFonts);
    HWND Handle() const { return FHandle; }
    TStep Step() const { return FStep; }
    design::TSize DesignSize() const { return FDesignSize; }

    // Places the controls in a page area of ASize design pixels (the owner places the page).
    void Resize(design::TSize ASize);
    void RefreshFonts();
    // Shows the presenter's view state.
    virtual void Render() {}

protected:
    TControlSet& Controls() { return *FControls; }
    // Makes the controls (hidden ones with their own visibility) and binds them.
    virtual void CreateControls() = 0;
    // Where the controls stand in a page of APage, after the page's design.
    virtual design::TLayout Design(design::TSize APage, const design::ITextMeasure& AMeasure) const = 0;
    // What the toolkit needs once the controls are placed (sizes within a control); nothing by
    // default.
    virtual void LaidOut() {}
    // Places the controls after the design at the page's present size.
    void LayOut();
    // A control's notification (WM_COMMAND): its id and code.
    virtual void OnCommand(int /*AId*/, int /*ACode*/) {}
    // WM_NOTIFY from a common control.
    virtual LRESULT OnNotify(const NMHDR& /*AHeader*/) { return 0; }
    // The page's own timer.
    virtual void OnTimer(UINT_PTR /*ATimer*/) {}
    // An owner-drawn control's item (WM_DRAWITEM).
    virtual void OnDrawItem(const DRAWITEMSTRUCT& /*AItem*/) {}

    // Renders without taking the controls' change notifications as input.
    template <typename TAction>
    void Rendering(TAction AAction)
    {
        const bool outer = !FRendering;
        FRendering = true;
        AAction();
        if (outer)
            FRendering = false;
    }
    // Whether a control's notification comes from the engineer rather than from Render.
    bool TakesInput() const { return !FRendering; }
    // Starts or stops the page's timer ATimer of AIntervalMs.
    void RunTimer(UINT_PTR ATimer, int AIntervalMs, bool ARun);

private:
    static LRESULT CALLBACK WindowProc(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam);
    LRESULT HandleMessage(UINT AMessage, WPARAM AWParam, LPARAM ALParam);

    TStep FStep;
    design::TSize FDesignSize;
    design::TSize FSize;
    HWND FHandle = nullptr;
    std::unique_ptr<TControlSet> FControls;
    bool FRendering = false;
    std::map<UINT_PTR, bool> FTimers;
};
