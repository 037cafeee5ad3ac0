/*
 * Makes a picture of a top-level window, with a frame drawn here rather than taken from the
 * screen; only the client area is copied from the window itself. PictureOfWindow sizes a memory
 * bitmap for the client area plus a fixed frame and caption, then fills the frame. DrawCaption
 * paints the bar, small icon, close box and title. The client area is then copied into the
 * remaining space and the pixels are converted to RGB. The small classes release their GDI handles
 * when they go out of scope, and each selected object is put back before it is deleted.
 */
#include "WindowPicture.h"

#include <algorithm>
#include <string>

namespace {

constexpr int BytesPerDibPixel = 4;
constexpr int TitleIndent = 4;
constexpr int CaptionIconGap = 4;
constexpr int CloseCrossWidth = 2;
constexpr int CloseCrossInsetDivisor = 4;

// A device context for drawing into memory, with a 32-bit top-down DIB selected into it.
class TMemoryPicture {
public:
    TMemoryPicture(int AWidth, int AHeight) : FWidth(AWidth), FHeight(AHeight)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = AWidth;
        info.bmiHeader.biHeight = -AHeight; // top-down
        info.bmiHeader.biPlanes = 1;
        // At 32 bits a pixel each row is a multiple of 4 bytes with no padding, so pixel i sits at
        // byte i × 4. With the top-down layout, the rows follow TRgbPicture's top-to-bottom order.
        info.bmiHeader.biBitCount = BytesPerDibPixel * 8;
        info.bmiHeader.biCompression = BI_RGB;
        FDc = CreateCompatibleDC(nullptr);
        FBitmap = CreateDIBSection(FDc, &info, DIB_RGB_COLORS, &FBits, nullptr, 0);
        if (FDc && FBitmap)
            FOld = SelectObject(FDc, FBitmap);
    }
    ~TMemoryPicture()
    {
        // The bitmap must be deselected before DeleteObject, so the DC's original object goes back
        // first.
        if (FOld)
            SelectObject(FDc, FOld);
        if (FBitmap)
            DeleteObject(FBitmap);
        if (FDc)
            DeleteDC(FDc);
    }
    TMemoryPicture(const TMemoryPicture&) = delete;
    TMemoryPicture& operator=(const TMemoryPicture&) = delete;

    bool Valid() const { return FOld != nullptr && FBits != nullptr; }
    HDC Dc() const { return FDc; }

    // The pixels as RGB; GDI leaves the fourth byte of each pixel at 0, so it is dropped.
    TRgbPicture Rgb() const
    {
        // Makes GDI finish any batched drawing before the bits are read directly.
        GdiFlush();
        TRgbPicture picture{FWidth, FHeight, {}};
        const auto count = static_cast<std::size_t>(FWidth) * static_cast<std::size_t>(FHeight);
        picture.Pixels.resize(count * 3);
        const auto* source = static_cast<const std::uint8_t*>(FBits);
        auto* target = picture.Pixels.data();
        for (std::size_t i = 0; i < count; ++i) {
            // The DIB keeps each pixel as blue, green, red, so bytes 10 20 30 00 become 30 20 10.
            target[i * 3] = source[i * BytesPerDibPixel + 2];
            target[i * 3 + 1] = source[i * BytesPerDibPixel + 1];
            target[i * 3 + 2] = source[i * BytesPerDibPixel];
        }
        return picture;
    }

private:
    int FWidth;
    int FHeight;
    HDC FDc = nullptr;
    HBITMAP FBitmap = nullptr;
    HGDIOBJ FOld = nullptr;
    void* FBits = nullptr;
};

class TWindowDc {
public:
    explicit TWindowDc(HWND AWindow) : FWindow(AWindow), FDc(GetDC(AWindow)) {}
    ~TWindowDc()
    {
        if (FDc)
            ReleaseDC(FWindow, FDc);
    }
    TWindowDc(const TWindowDc&) = delete;
    TWindowDc& operator=(const TWindowDc&) = delete;
    HDC Dc() const { return FDc; }

private:
    HWND FWindow;
    HDC FDc;
};

class TGdiObject {
public:
    explicit TGdiObject(HGDIOBJ AObject) : FObject(AObject) {}
    ~TGdiObject()
    {
        if (FObject)
            DeleteObject(FObject);
    }
    TGdiObject(const TGdiObject&) = delete;
    TGdiObject& operator=(const TGdiObject&) = delete;
    HGDIOBJ Get() const { return FObject; }

private:
    HGDIOBJ FObject;
};

std::wstring TitleOf(HWND AWindow)
{
    // The length plus one leaves room for the terminator, and the result is trimmed to the
    // characters actually copied.
    std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(AWindow)) + 1, L'\0');
    title.resize(static_cast<std::size_t>(GetWindowTextW(AWindow, title.data(), static_cast<int>(title.size()))));
    return title;
}

HICON SmallIconOf(HWND AWindow)
{
    auto icon = reinterpret_cast<HICON>(SendMessageW(AWindow, WM_GETICON, ICON_SMALL2, 0));
    // A window that never set a small icon falls back to its class's icon; when both are null, no
    // icon is drawn.
    if (!icon)
        icon = reinterpret_cast<HICON>(GetClassLongPtrW(AWindow, GCLP_HICONSM));
    return icon;
}

// The close box as a button with a cross: the caption glyph font may be missing under Wine.
void DrawCloseBox(HDC ADc, RECT ABox)
{
    DrawFrameControl(ADc, &ABox, DFC_BUTTON, DFCS_BUTTONPUSH);
    // For an 18 × 18 box: inset is 18 / 4 + 1 = 5, the cross is 18 − 10 = 8 pixels, and it is
    // centred 5 pixels in from the left and top.
    const int inset = (ABox.bottom - ABox.top) / CloseCrossInsetDivisor + 1;
    const TGdiObject pen(CreatePen(PS_SOLID, CloseCrossWidth, GetSysColor(COLOR_BTNTEXT)));
    const auto oldPen = SelectObject(ADc, pen.Get());
    const int size = std::min(ABox.right - ABox.left, ABox.bottom - ABox.top) - 2 * inset;
    const int left = ABox.left + (ABox.right - ABox.left - size) / 2;
    const int top = ABox.top + (ABox.bottom - ABox.top - size) / 2;
    MoveToEx(ADc, left, top, nullptr);
    LineTo(ADc, left + size, top + size);
    MoveToEx(ADc, left + size, top, nullptr);
    LineTo(ADc, left, top + size);
    // Puts the old pen back before the pen object is destroyed at the end of the function.
    SelectObject(ADc, oldPen);
}

void DrawCaption(HWND AWindow, HDC ADc, const RECT& ABar)
{
    const auto brush = GetSysColorBrush(COLOR_ACTIVECAPTION);
    FillRect(ADc, &ABar, brush);
    RECT text = ABar;
    text.left += TitleIndent;
    const int barHeight = ABar.bottom - ABar.top;
    // The title starts 4 pixels in, and moves right by the icon's width plus 4 more when there is
    // an icon.
    if (const auto icon = SmallIconOf(AWindow)) {
        const int iconSize = GetSystemMetrics(SM_CXSMICON);
        DrawIconEx(ADc, text.left, ABar.top + (barHeight - iconSize) / 2, icon, iconSize, iconSize, 0, nullptr,
                   DI_NORMAL);
        text.left += iconSize + CaptionIconGap;
    }
    RECT close = ABar;
    const int buttonWidth = GetSystemMetrics(SM_CXSIZE);
    const int buttonHeight = GetSystemMetrics(SM_CYSIZE);
    close.right -= TitleIndent / 2;
    close.left = close.right - buttonWidth;
    close.top += (barHeight - buttonHeight) / 2;
    close.bottom = close.top + buttonHeight;
    DrawCloseBox(ADc, close);
    // The title stops 4 pixels before the close box and ends with an ellipsis when it does not
    // fit; DT_NOPREFIX shows any & as written.
    text.right = close.left - TitleIndent;

    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    const TGdiObject font(CreateFontIndirectW(&metrics.lfCaptionFont));
    const auto oldFont = SelectObject(ADc, font.Get());
    SetBkMode(ADc, TRANSPARENT);
    SetTextColor(ADc, GetSysColor(COLOR_CAPTIONTEXT));
    auto title = TitleOf(AWindow);
    DrawTextW(ADc, title.data(), static_cast<int>(title.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX);
    // The old font goes back before the created font is deleted at the end of the function.
    SelectObject(ADc, oldFont);
}

} // namespace

TRgbPicture PictureOfWindow(HWND AWindow)
{
    RECT client{};
    GetClientRect(AWindow, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    const int border = GetSystemMetrics(SM_CXFIXEDFRAME);
    const int captionHeight = GetSystemMetrics(SM_CYCAPTION);
    const int totalWidth = width + 2 * border;
    // For example, a 400 × 300 client area with a 3-pixel frame and a 19-pixel caption gives a 406
    // × 325 picture.
    const int totalHeight = height + captionHeight + 2 * border;

    // What is on the screen now, after any pending painting.
    RedrawWindow(AWindow, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    TMemoryPicture picture(totalWidth, totalHeight);
    // On failure this returns an empty picture with Width 0, which TTourRecorder reports as not
    // saved.
    if (!picture.Valid())
        return {};
    RECT whole{0, 0, totalWidth, totalHeight};
    FillRect(picture.Dc(), &whole, GetSysColorBrush(COLOR_ACTIVEBORDER));
    DrawEdge(picture.Dc(), &whole, EDGE_RAISED, BF_RECT);
    DrawCaption(AWindow, picture.Dc(), RECT{border, border, totalWidth - border, border + captionHeight});
    const TWindowDc screen(AWindow);
    // The window's DC covers only its client area, so copying from 0, 0 takes exactly the part
    // this code does not draw itself.
    BitBlt(picture.Dc(), border, border + captionHeight, width, height, screen.Dc(), 0, 0, SRCCOPY);
    return picture.Rgb();
}
