/*
 * Provides the Windows control plumbing the wizard's windows share. TFonts caches one HFONT per
 * family, size and boldness at the current DPI. TControlSet creates child controls under one
 * parent, remembers each by its design name together with its font, and places them in design
 * units scaled to pixels. It also keeps text and background colours per control, with one cached
 * brush per colour, and paints the owner-drawn wrapped labels. The free functions cover control
 * text, visibility, enabling, scroll bars, tooltips, the window's DPI and pressing a focused push
 * button with Enter.
 */
#include "win32/Controls.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include <commctrl.h>

#include "platform/WideText_win32.h"

namespace {

// Room a push button's frame and margins take beside its text, so that no text touches the edges.
constexpr int ButtonTextPadding = 24;
// Room a radio button's or check box's own mark takes before its text.
constexpr int MarkWidth = 24;

// Called for each descendant by EnumChildWindows; returning TRUE keeps the enumeration going.
BOOL CALLBACK SetChildFont(HWND AChild, LPARAM AFont)
{
    SendMessageW(AChild, WM_SETFONT, static_cast<WPARAM>(AFont), TRUE);
    return TRUE;
}

// AControl and the fields it is made of (the IP address control keeps the font its fields were
// made with otherwise) take AFont.
void SetFieldsFont(HWND AControl, HFONT AFont)
{
    SendMessageW(AControl, WM_SETFONT, reinterpret_cast<WPARAM>(AFont), TRUE);
    EnumChildWindows(AControl, SetChildFont, reinterpret_cast<LPARAM>(AFont));
}

// Faces of the same build as a face that a Windows may lack (Arial Narrow comes with office
// suites, not with Windows), tried in order when it is missing. Without them the font mapper would
// put a face of normal width, and texts measured for the narrow one would not fit.
struct TFaceFallbacks {
    const wchar_t* Face;
    std::array<const wchar_t*, 3> Fallbacks;
};
// Only faces listed here are checked and replaced; any other face is passed to the font mapper
// unchanged.
constexpr std::array FaceFallbacks{
    TFaceFallbacks{L"Arial Narrow", {L"Liberation Sans Narrow", L"Nimbus Sans Narrow", L"Bahnschrift SemiCondensed"}},
};

// Returning 0 stops the enumeration at the first family found, since finding one is enough.
int CALLBACK NoteFaceFound(const LOGFONTW* /*AFont*/, const TEXTMETRICW* /*AMetric*/, DWORD /*AType*/, LPARAM AFound)
{
    *reinterpret_cast<bool*>(AFound) = true;
    return 0;
}

bool FaceInstalled(const wchar_t* AFace)
{
    HDC screen = GetDC(nullptr);
    if (screen == nullptr)
        return false;
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    // lstrcpynW cuts the face name to LF_FACESIZE - 1 characters.
    lstrcpynW(wanted.lfFaceName, AFace, LF_FACESIZE);
    bool found = false;
    EnumFontFamiliesExW(screen, &wanted, NoteFaceFound, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

// AFace when it is installed, else the first installed face of its build; AFace again when none
// is, for the font mapper to choose by the family hint.
std::wstring InstalledFace(const std::wstring& AFace)
{
    // The installed-face check runs only for faces that have fallbacks, so other faces cost no
    // font enumeration.
    const auto* fallbacks = std::find_if(FaceFallbacks.begin(), FaceFallbacks.end(),
                                         [&](const TFaceFallbacks& AEntry) { return AFace == AEntry.Face; });
    if (fallbacks == FaceFallbacks.end() || FaceInstalled(AFace.c_str()))
        return AFace;
    for (const wchar_t* fallback : fallbacks->Fallbacks)
        if (FaceInstalled(fallback))
            return fallback;
    return AFace;
}

// The address control's dots on the line of its digits, in the fields' font. Wine's control draws
// them in the screen's default font at the bottom of its full height, well below the digits of a
// larger font; drawn again here after the control has painted, they line up wherever it runs.
constexpr UINT_PTR AddressDotsSubclass = 1;
constexpr std::size_t AddressFields = 4;

// Collects the first four child fields and maps their screen rectangles into the control's client
// coordinates. It returns without drawing unless it finds all four.
void DrawAddressDots(HWND AControl)
{
    std::array<RECT, AddressFields> fields{};
    std::size_t found = 0;
    for (HWND field = GetWindow(AControl, GW_CHILD); field != nullptr && found < AddressFields;
         field = GetWindow(field, GW_HWNDNEXT)) {
        GetWindowRect(field, &fields[found]);
        MapWindowPoints(nullptr, AControl, reinterpret_cast<POINT*>(&fields[found]), 2);
        ++found;
    }
    if (found != AddressFields)
        return;
    // Sorted by their left edges, so each gap lies between two neighbouring fields whatever order
    // the child windows are in.
    std::sort(fields.begin(), fields.end(),
              [](const RECT& ALeft, const RECT& ARight) { return ALeft.left < ARight.left; });
    HWND firstField = GetWindow(AControl, GW_CHILD);
    RECT text{};
    // The first field's format rectangle and font stand for all four, which SetFieldsFont gives
    // the same font.
    SendMessageW(firstField, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
    const bool enabled = IsWindowEnabled(AControl) != FALSE;

    HDC dc = GetDC(AControl);
    auto* oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(firstField, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    // The baseline is the field's top, plus the top of its text area, plus the font's ascent, so
    // the dot sits on the digits' line.
    const int baseline = fields[0].top + text.top + metrics.tmAscent;
    HBRUSH background = GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_3DFACE);
    SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_BASELINE | TA_CENTER);
    for (std::size_t i = 0; i + 1 < AddressFields; ++i) {
        // Each of the three gaps is cleared with the field background, enabled or disabled, and
        // gets one dot centred on it.
        const RECT gap{fields[i].right, fields[i].top, fields[i + 1].left, fields[i].bottom};
        FillRect(dc, &gap, background);
        TextOutW(dc, (gap.left + gap.right) / 2, baseline, L".", 1);
    }
    SelectObject(dc, oldFont);
    ReleaseDC(AControl, dc);
}

LRESULT CALLBACK AddressDotsProc(HWND AControl, UINT AMessage, WPARAM AWParam, LPARAM ALParam, UINT_PTR /*AId*/,
                                 DWORD_PTR /*AData*/)
{
    // The subclass is removed on WM_NCDESTROY, before the control is gone, and the message is
    // still passed on.
    if (AMessage == WM_NCDESTROY)
        RemoveWindowSubclass(AControl, AddressDotsProc, AddressDotsSubclass);
    // The control paints first; the dots are then drawn over what it painted.
    const LRESULT result = DefSubclassProc(AControl, AMessage, AWParam, ALParam);
    if (AMessage == WM_PAINT)
        DrawAddressDots(AControl);
    return result;
}

} // namespace

// Registers a class with DefWindowProcW as its procedure, the button-face background and the arrow
// cursor. The result is RegisterClassExW's atom, 0 on failure.
ATOM RegisterWindowClass(const wchar_t* AClassName, HICON ALargeIcon, HICON ASmallIcon)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.hIcon = ALargeIcon;
    windowClass.hIconSm = ASmallIcon;
    windowClass.lpszClassName = AClassName;
    return RegisterClassExW(&windowClass);
}

TFonts::~TFonts()
{
    Clear();
}

void TFonts::Clear()
{
    // Deletes every cached font, so controls still holding one of these handles must be given new
    // fonts.
    for (const auto& [Key, Font] : FFonts)
        DeleteObject(Font);
    FFonts.clear();
}

int TFonts::Scaled(int AValue) const
{
    // Converts design units at 96 DPI into pixels at FDpi; for example, 16 at 144 DPI becomes 24.
    return MulDiv(AValue, static_cast<int>(FDpi), USER_DEFAULT_SCREEN_DPI);
}

HFONT TFonts::Get(const design::TFont& AFont)
{
    const std::wstring family = platform::Utf8ToWide(AFont.Family);
    std::wstring key = family;
    // The cache key is the family, size and boldness, such as Arial/16b, so each distinct font is
    // created once per DPI.
    key += L'/' + std::to_wstring(AFont.PixelSize) + (AFont.Bold ? L"b" : L"");
    if (const auto found = FFonts.find(key); found != FFonts.end())
        return found->second;
    LOGFONTW font{};
    // A negative height is the character height without the internal leading, as a pixel size.
    font.lfHeight = -Scaled(AFont.PixelSize);
    font.lfWeight = AFont.Bold ? FW_BOLD : FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = DEFAULT_QUALITY;
    // Every face of the design is a proportional sans serif: where one is missing altogether, the
    // font mapper picks a face of that kind rather than any it has.
    font.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    lstrcpynW(font.lfFaceName, InstalledFace(family).c_str(), LF_FACESIZE);
    HFONT made = CreateFontIndirectW(&font);
    FFonts.emplace(std::move(key), made);
    return made;
}

// A new DPI drops every cached font. The controls keep the deleted handles until RefreshFonts sets
// new ones, so RefreshFonts has to follow a DPI change.
void TFonts::SetDpi(UINT ADpi)
{
    if (ADpi == FDpi)
        return;
    Clear();
    FDpi = ADpi;
}

TControlSet::~TControlSet()
{
    for (const auto& [Color, Brush] : FBrushes)
        DeleteObject(Brush);
}

HWND TControlSet::Add(const wchar_t* AClass, const std::string& AText, DWORD AStyle, int AId,
                      const design::TControl& AControl, DWORD AExStyle)
{
    // Created at zero size at the origin; Place gives it its position and size later.
    HWND control =
        CreateWindowExW(AExStyle, AClass, platform::Utf8ToWide(AText).c_str(), WS_CHILD | AStyle, 0, 0, 0, 0, FParent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(AId)), GetModuleHandleW(nullptr), nullptr);
    // FALSE skips the redraw, as the control has not been placed yet.
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FFonts.Get(AControl.Font)), FALSE);
    FControls.emplace_back(control, AControl.Font);
    // The design name maps to this control; a second control with the same name replaces the first
    // in the map.
    FNamed[AControl.Name] = control;
    return control;
}

HWND TControlSet::AddIPAddress(int AId, const design::TControl& AControl, SIZE ASize)
{
    // Unlike Add, the address control is made at its scaled size straight away.
    HWND control =
        CreateWindowExW(0, WC_IPADDRESSW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP, 0, 0,
                        FFonts.Scaled(ASize.cx), FFonts.Scaled(ASize.cy), FParent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(AId)), GetModuleHandleW(nullptr), nullptr);
    // Each of its fields gets the font as well, and the subclass then redraws the dots after every
    // paint.
    SetFieldsFont(control, FFonts.Get(AControl.Font));
    SetWindowSubclass(control, AddressDotsProc, AddressDotsSubclass, 0);
    FControls.emplace_back(control, AControl.Font);
    FNamed[AControl.Name] = control;
    return control;
}

HWND TControlSet::Label(const std::string& AText, int AId, const design::TControl& AControl, DWORD AStyle)
{
    return Add(L"STATIC", AText, AStyle, AId, AControl);
}

HWND TControlSet::Button(const std::string& AText, int AId, const design::TControl& AControl, DWORD AStyle)
{
    return Add(L"BUTTON", AText, WS_VISIBLE | WS_TABSTOP | AStyle, AId, AControl);
}

HWND TControlSet::Named(const design::TControl& AControl) const
{
    const auto found = FNamed.find(AControl.Name);
    return found == FNamed.end() ? nullptr : found->second;
}

void TControlSet::Place(HWND AControl, const design::TRect& ABox) const
{
    SetWindowPos(AControl, nullptr, FFonts.Scaled(ABox.Left), FFonts.Scaled(ABox.Top), FFonts.Scaled(ABox.Width),
                 FFonts.Scaled(ABox.Height), SWP_NOZORDER | SWP_NOACTIVATE);
}

void TControlSet::Place(const design::TLayout& ALayout) const
{
    // Layout entries whose control is not in this set are skipped.
    for (const auto& [Control, Box] : ALayout)
        if (HWND control = Named(*Control))
            Place(control, Box);
}

design::TSize TControlSet::NaturalSize(const design::TControl& AControl) const
{
    HWND control = Named(AControl);
    if (control == nullptr)
        return {};
    // Measured in design units. Push buttons add padding and radio buttons or check boxes add room
    // for their mark; for example, a button with text 80 units wide comes to 104.
    const SIZE text = TextSize(control);
    using enum design::TControlKind;
    int beside = 0;
    if (AControl.Kind == ckButton)
        beside = ButtonTextPadding;
    else if (AControl.Kind == ckRadioButton || AControl.Kind == ckCheckBox)
        beside = MarkWidth;
    return {static_cast<int>(text.cx) + beside, static_cast<int>(text.cy)};
}

HWND TControlSet::WrappedLabel(const std::string& AText, int AId, const design::TControl& AControl, DWORD AStyle)
{
    // SS_OWNERDRAW leaves the painting to DrawLabel, which wraps the text at word breaks.
    return Add(L"STATIC", AText, AStyle | SS_OWNERDRAW, AId, AControl);
}

void TControlSet::DrawLabel(const DRAWITEMSTRUCT& AItem)
{
    HDC dc = AItem.hDC;
    const auto found = FColors.find(AItem.hwndItem);
    // Colours not set through SetBackground or SetTextColor fall back to the button face and
    // window text colours.
    const COLORREF back =
        found != FColors.end() && found->second.Back ? *found->second.Back : GetSysColor(COLOR_BTNFACE);
    const COLORREF text =
        found != FColors.end() && found->second.Text ? *found->second.Text : GetSysColor(COLOR_WINDOWTEXT);
    RECT box = AItem.rcItem;
    FillRect(dc, &box, BrushFor(back));
    const std::wstring content = platform::Utf8ToWide(ControlText(AItem.hwndItem));
    auto* oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(AItem.hwndItem, WM_GETFONT, 0, 0)));
    constexpr UINT format = DT_WORDBREAK | DT_NOPREFIX | DT_LEFT;
    RECT measured = box;
    DrawTextW(dc, content.c_str(), static_cast<int>(content.size()), &measured, format | DT_CALCRECT);
    const int textHeight = measured.bottom - measured.top;
    // Text shorter than the box is centred vertically, for example 10 pixels down for 20-pixel
    // text in a 40-pixel box. Taller text starts at the top.
    if (textHeight < box.bottom - box.top)
        box.top += (box.bottom - box.top - textHeight) / 2;
    SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, IsWindowEnabled(AItem.hwndItem) != FALSE ? text : GetSysColor(COLOR_GRAYTEXT));
    DrawTextW(dc, content.c_str(), static_cast<int>(content.size()), &box, format);
    SelectObject(dc, oldFont);
}

SIZE TControlSet::TextSize(HWND AControl) const
{
    const std::wstring text = platform::Utf8ToWide(ControlText(AControl));
    HDC dc = GetDC(AControl);
    auto* old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(AControl, WM_GETFONT, 0, 0)));
    RECT box{};
    // Without DT_SINGLELINE, line breaks in the text make the measured box taller.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, DT_CALCRECT | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(AControl, dc);
    const int dpi = static_cast<int>(FFonts.Dpi());
    // Scales pixels back to design units at 96 DPI and adds one unit; for example, 150 pixels at
    // 144 DPI gives 101.
    return SIZE{MulDiv(box.right - box.left, USER_DEFAULT_SCREEN_DPI, dpi) + 1,
                MulDiv(box.bottom - box.top, USER_DEFAULT_SCREEN_DPI, dpi) + 1};
}

void TControlSet::RefreshFonts()
{
    // Gives each control the font for the current DPI, creating fonts that SetDpi cleared.
    for (const auto& [Control, Font] : FControls)
        SetFieldsFont(Control, FFonts.Get(Font));
}

void TControlSet::SetTextColor(HWND AControl, TColor AColor)
{
    auto& colors = FColors[AControl];
    // An unchanged colour skips the repaint.
    if (colors.Text == AColor)
        return;
    colors.Text = AColor;
    InvalidateRect(AControl, nullptr, TRUE);
}

void TControlSet::SetBackground(HWND AControl, COLORREF AColor)
{
    // Unlike SetTextColor, this always invalidates the control.
    FColors[AControl].Back = AColor;
    InvalidateRect(AControl, nullptr, TRUE);
}

HBRUSH TControlSet::BrushFor(COLORREF AColor)
{
    // One brush is kept per colour and deleted only in the destructor.
    auto& brush = FBrushes[AColor];
    if (brush == nullptr)
        brush = CreateSolidBrush(AColor);
    return brush;
}

HBRUSH TControlSet::ControlColor(HDC ADc, HWND AControl)
{
    const auto found = FColors.find(AControl);
    // nullptr for controls with no colours recorded, so the default colours stay in force.
    if (found == FColors.end())
        return nullptr;
    const auto& colors = found->second;
    if (colors.Text)
        ::SetTextColor(ADc, *colors.Text);
    // The background and its brush default to the button face when only a text colour is set.
    const COLORREF back = colors.Back.value_or(GetSysColor(COLOR_BTNFACE));
    SetBkColor(ADc, back);
    return BrushFor(back);
}

std::string ControlText(HWND AWindow)
{
    const int length = GetWindowTextLengthW(AWindow);
    // One extra character makes room for the terminator; the string is then cut to the count
    // actually read.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(AWindow, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got));
    return platform::WideToUtf8(text);
}

void SetControlText(HWND AWindow, const std::string& AText)
{
    SetWindowTextW(AWindow, platform::Utf8ToWide(AText).c_str());
}

void UpdateControlText(HWND AWindow, const std::string& AText)
{
    // The control is left untouched when its text already matches, which avoids a change
    // notification and a repaint.
    if (ControlText(AWindow) != AText)
        SetControlText(AWindow, AText);
}

void SetVisible(HWND AWindow, bool AVisible)
{
    if ((IsWindowVisible(AWindow) != FALSE) != AVisible)
        ShowWindow(AWindow, AVisible ? SW_SHOWNA : SW_HIDE);
}

void FitScrollBar(HWND AEdit)
{
    HDC dc = GetDC(AEdit);
    auto* oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(AEdit, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, oldFont);
    ReleaseDC(AEdit, dc);
    RECT client{};
    GetClientRect(AEdit, &client);
    const auto lines = SendMessageW(AEdit, EM_GETLINECOUNT, 0, 0);
    // The vertical bar appears only when the lines take more room than the client area; for
    // example, 5 lines of 16 pixels is 80, which is more than 70.
    ShowScrollBar(AEdit, SB_VERT, lines * metrics.tmHeight > client.bottom - client.top ? TRUE : FALSE);
}

void SetEnabled(HWND AWindow, bool AEnabled)
{
    // Only calls EnableWindow when the state actually changes.
    if ((IsWindowEnabled(AWindow) != FALSE) != AEnabled)
        EnableWindow(AWindow, AEnabled ? TRUE : FALSE);
}

TToolTips::TToolTips(HWND AOwner)
    : FOwner(AOwner),
      FHandle(CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, AOwner, nullptr, GetModuleHandleW(nullptr),
                              nullptr))
{
}

TToolTips::~TToolTips()
{
    if (IsWindow(FHandle))
        DestroyWindow(FHandle);
}

void TToolTips::Add(HWND AControl, const std::string& AText)
{
    FTexts.push_back(platform::Utf8ToWide(AText));
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    // TTF_IDISHWND makes uId the control's handle, and TTF_SUBCLASS lets the tooltip watch that
    // control's mouse messages by itself.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = FOwner;
    tool.uId = reinterpret_cast<UINT_PTR>(AControl);
    // The text is stored in FTexts, and the tool is given a pointer to the stored copy.
    tool.lpszText = FTexts.back().data();
    SendMessageW(FHandle, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

UINT WindowDpi(HWND AWindow)
{
    using TGetDpiForWindow = UINT(WINAPI*)(HWND);
    // GetDpiForWindow is looked up at run time, once per process. The screen's logical DPI is used
    // when the function is missing or returns 0.
    static const auto GetDpi = reinterpret_cast<TGetDpiForWindow>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (GetDpi != nullptr)
        if (const UINT dpi = GetDpi(AWindow); dpi != 0)
            return dpi;
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return static_cast<UINT>(dpi);
}

bool PressFocusedButton(HWND ARoot, const MSG& AMessage)
{
    // Acts only on Enter key-downs aimed at an enabled control under ARoot that has the focus.
    if (AMessage.message != WM_KEYDOWN || AMessage.wParam != VK_RETURN)
        return false;
    HWND focus = GetFocus();
    if (focus == nullptr || IsChild(ARoot, focus) == FALSE || IsWindowEnabled(focus) == FALSE)
        return false;
    wchar_t className[16] = L"";
    GetClassNameW(focus, className, 16);
    // Only plain and default push buttons count; a check box or radio button with the focus is
    // left to its own handling.
    const auto type = static_cast<DWORD>(GetWindowLongPtrW(focus, GWL_STYLE)) & BS_TYPEMASK;
    if (lstrcmpiW(className, L"Button") != 0 || (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON))
        return false;
    // True tells the caller that the key was used to click the button.
    SendMessageW(focus, BM_CLICK, 0, 0);
    return true;
}
