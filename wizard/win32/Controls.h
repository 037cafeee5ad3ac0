#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "flow/PageDesign.h"
#include "flow/StepHost.h"

// Pieces every window of the wizard shares: fonts made for the window's DPI, controls created with
// their id, name and font after their design and placed in design pixels (96 DPI) scaled to the
// window's DPI, coloured texts. UTF-8 in, UTF-16 at the API. User interface thread.

// Registers a window class of our own windows: the standard cursor, the button face behind,
// DefWindowProcW until a window puts its own procedure in; the icons where given. Returns the
// class's atom, 0 when it could not be registered. Each caller registers its class once.
ATOM RegisterWindowClass(const wchar_t* AClassName, HICON ALargeIcon = nullptr, HICON ASmallIcon = nullptr);

// The body of the window procedure of a class whose windows keep their object in GWLP_USERDATA:
// every message goes to AHandler of that object once it is set.
template <class TOwner>
LRESULT ForwardToOwner(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam,
                       LRESULT (TOwner::*AHandler)(UINT, WPARAM, LPARAM))
{
    auto* owner = reinterpret_cast<TOwner*>(GetWindowLongPtrW(AWindow, GWLP_USERDATA));
    if (owner == nullptr)
        return DefWindowProcW(AWindow, AMessage, AWParam, ALParam);
    return (owner->*AHandler)(AMessage, AWParam, ALParam);
}

// The fonts of one DPI, made on first use and deleted with the set.
class TFonts {
public:
    explicit TFonts(UINT ADpi = USER_DEFAULT_SCREEN_DPI) : FDpi(ADpi) {}
    ~TFonts();
    TFonts(const TFonts&) = delete;
    TFonts& operator=(const TFonts&) = delete;

    HFONT Get(const design::TFont& AFont);
    UINT Dpi() const { return FDpi; }
    // Deletes the fonts of the old DPI: the controls must take theirs again.
    void SetDpi(UINT ADpi);
    int Scaled(int AValue) const;

private:
    void Clear();

    UINT FDpi;
    std::map<std::wstring, HFONT> FFonts;
};

// The controls of one parent window: created with their id after their design (name, font),
// placed in design pixels, and given their text colour through the parent's WM_CTLCOLOR…
// handling. It measures its controls' texts for the design's layouts.
class TControlSet : public design::ITextMeasure {
public:
    TControlSet(HWND AParent, TFonts& AFonts) : FParent(AParent), FFonts(AFonts) {}
    ~TControlSet() override;
    TControlSet(const TControlSet&) = delete;
    TControlSet& operator=(const TControlSet&) = delete;

    HWND Parent() const { return FParent; }
    TFonts& Fonts() const { return FFonts; }

    HWND Add(const wchar_t* AClass, const std::string& AText, DWORD AStyle, int AId, const design::TControl& AControl,
             DWORD AExStyle = 0);
    // An IP address control of its design's size: it lays out its fields once, when created.
    HWND AddIPAddress(int AId, const design::TControl& AControl, SIZE ASize);
    HWND Label(const std::string& AText, int AId, const design::TControl& AControl,
               DWORD AStyle = WS_VISIBLE | SS_LEFT | SS_NOPREFIX);
    // A label whose text wraps at its width and stands in the middle of its height, as the Qt
    // windows' labels do (AStyle: WS_VISIBLE or nothing). Drawn by DrawLabel.
    HWND WrappedLabel(const std::string& AText, int AId, const design::TControl& AControl, DWORD AStyle = WS_VISIBLE);
    // For the parent's WM_DRAWITEM of a wrapped label.
    void DrawLabel(const DRAWITEMSTRUCT& AItem);
    HWND Button(const std::string& AText, int AId, const design::TControl& AControl, DWORD AStyle = BS_PUSHBUTTON);
    // The control made after AControl's design; nullptr when none was.
    HWND Named(const design::TControl& AControl) const;
    // Places AControl at design pixels.
    void Place(HWND AControl, const design::TRect& ABox) const;
    // Places the controls ALayout names (those made here).
    void Place(const design::TLayout& ALayout) const;
    // The size AControl's text needs in its font, in design pixels.
    SIZE TextSize(HWND AControl) const;
    // design::ITextMeasure: the text's size, with a button's frame or a mark beside it.
    design::TSize NaturalSize(const design::TControl& AControl) const override;
    // Gives every control its font again (after a DPI change).
    void RefreshFonts();

    void SetTextColor(HWND AControl, TColor AColor);
    void SetBackground(HWND AControl, COLORREF AColor);
    // For the parent's WM_CTLCOLORSTATIC / WM_CTLCOLOREDIT: the brush, or nullptr when AControl
    // keeps the default look.
    HBRUSH ControlColor(HDC ADc, HWND AControl);

private:
    struct TColors {
        std::optional<COLORREF> Text;
        std::optional<COLORREF> Back;
    };
    HBRUSH BrushFor(COLORREF AColor);

    HWND FParent;
    TFonts& FFonts;
    std::vector<std::pair<HWND, design::TFont>> FControls;
    std::map<std::string, HWND> FNamed;
    std::map<HWND, TColors> FColors;
    std::map<COLORREF, HBRUSH> FBrushes;
};

// Enter on a focused push button of ARoot presses that button, as Enter does on any button of a
// dialog; true when AMessage was that key. Enter elsewhere is left to the default button.
bool PressFocusedButton(HWND ARoot, const MSG& AMessage);

// The DPI AWindow is shown at (the system's where Windows cannot tell per window).
UINT WindowDpi(HWND AWindow);

// Text of a window in UTF-8, and back.
std::string ControlText(HWND AWindow);
void SetControlText(HWND AWindow, const std::string& AText);
// Sets the text only when it differs (no flicker, no change notification).
void UpdateControlText(HWND AWindow, const std::string& AText);
void SetVisible(HWND AWindow, bool AVisible);
// A multi-line edit's vertical scroll bar, shown only while its text is higher than the edit.
void FitScrollBar(HWND AEdit);
void SetEnabled(HWND AWindow, bool AEnabled);

// The tool tips of one window's controls.
class TToolTips {
public:
    explicit TToolTips(HWND AOwner);
    ~TToolTips();
    TToolTips(const TToolTips&) = delete;
    TToolTips& operator=(const TToolTips&) = delete;

    void Add(HWND AControl, const std::string& AText);

private:
    HWND FOwner;
    HWND FHandle;
    std::vector<std::wstring> FTexts;
};
