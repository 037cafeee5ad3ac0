/*
 * Wraps two Win32 controls the wizard pages share: an owner-drawn list box whose rows each carry
 * an integer, and a static icon control that steps through busy-indicator frames. Both take their
 * sizes from the control set's fonts, so a page calls Rescale after layout or a DPI change. The
 * list keeps its rows only in the list box itself (text plus item data), and SetChoices,
 * SelectOnly, SelectedValue and Draw read them back from there rather than from a copy.
 */
#include "win32/PageParts.h"

#include "platform/WideText_win32.h"
#include "win32/ImageIds.h"

namespace {

// Design pixels between a row's left edge and its text, scaled with the fonts in Draw.
constexpr int ChoiceTextIndent = 4;

} // namespace

// LBS_HASSTRINGS keeps the row texts in the control so Draw and SetChoices can read them back;
// LBS_NOINTEGRALHEIGHT keeps the height the layout gives instead of rounding it to whole rows.
TChoiceList::TChoiceList(TControlSet& AControls, int AId, const design::TControl& AControl)
    : FControls(AControls),
      FHandle(AControls.Add(L"LISTBOX", "",
                            WS_VISIBLE | WS_TABSTOP | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS |
                                LBS_NOINTEGRALHEIGHT,
                            AId, AControl))
{
    // LBS_OWNERDRAWFIXED gives every row one height, set here before any row exists.
    Rescale();
}

void TChoiceList::Rescale()
{
    SendMessageW(FHandle, LB_SETITEMHEIGHT, 0, FControls.Fonts().Scaled(design::ChoiceRowHeight));
}

void TChoiceList::SetChoices(const std::vector<std::pair<std::string, int>>& AChoices)
{
    const auto count = static_cast<std::size_t>(SendMessageW(FHandle, LB_GETCOUNT, 0, 0));
    // Leaves the list untouched when it already holds the same rows in the same order, so repeated
    // renders don't reset it and drop its selection; e.g. rows ("A",1),("B",2) against the same
    // pair return early, while a changed text or value on any row rebuilds the whole list.
    bool same = count == AChoices.size();
    for (std::size_t i = 0; same && i < count; ++i) {
        const auto length = SendMessageW(FHandle, LB_GETTEXTLEN, i, 0);
        // One extra character for the terminating null LB_GETTEXT writes; the resize then drops
        // it.
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        SendMessageW(FHandle, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(length));
        same = SendMessageW(FHandle, LB_GETITEMDATA, i, 0) == AChoices[i].second &&
               text == platform::Utf8ToWide(AChoices[i].first);
    }
    if (same)
        return;
    SendMessageW(FHandle, LB_RESETCONTENT, 0, 0);
    for (const auto& [Text, Value] : AChoices) {
        const auto row =
            SendMessageW(FHandle, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(platform::Utf8ToWide(Text).c_str()));
        SendMessageW(FHandle, LB_SETITEMDATA, static_cast<WPARAM>(row), Value);
    }
}

void TChoiceList::SelectOnly(std::optional<int> AValue)
{
    const auto count = SendMessageW(FHandle, LB_GETCOUNT, 0, 0);
    // LB_ERR is -1, and LB_SETCURSEL with -1 clears the selection, so an empty AValue or a value
    // no row carries leaves no row selected. When several rows carry AValue, the last of them
    // wins.
    LRESULT wanted = LB_ERR;
    for (LRESULT i = 0; AValue && i < count; ++i)
        if (SendMessageW(FHandle, LB_GETITEMDATA, static_cast<WPARAM>(i), 0) == *AValue)
            wanted = i;
    // LB_SETCURSEL is sent only when the selection differs, sparing a needless repaint.
    if (SendMessageW(FHandle, LB_GETCURSEL, 0, 0) != wanted)
        SendMessageW(FHandle, LB_SETCURSEL, static_cast<WPARAM>(wanted), 0);
}

std::optional<int> TChoiceList::SelectedValue() const
{
    const auto selected = SendMessageW(FHandle, LB_GETCURSEL, 0, 0);
    if (selected == LB_ERR)
        return std::nullopt;
    return static_cast<int>(SendMessageW(FHandle, LB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
}

void TChoiceList::Draw(const DRAWITEMSTRUCT& AItem) const
{
    RECT box = AItem.rcItem;
    const bool selected = (AItem.itemState & ODS_SELECTED) != 0;
    // The row's background is the button face, matching what the page returns for
    // WM_CTLCOLORLISTBOX, or the highlight colour for the selected row.
    FillRect(AItem.hDC, &box, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    // itemID is -1 when an empty list is drawn with focus; then only the background and the focus
    // rectangle are drawn.
    if (AItem.itemID != static_cast<UINT>(-1)) {
        const auto length = SendMessageW(FHandle, LB_GETTEXTLEN, AItem.itemID, 0);
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        SendMessageW(FHandle, LB_GETTEXT, AItem.itemID, reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(length));
        ::SetTextColor(AItem.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        SetBkMode(AItem.hDC, TRANSPARENT);
        box.left += FControls.Fonts().Scaled(ChoiceTextIndent);
        DrawTextW(AItem.hDC, text.c_str(), static_cast<int>(text.size()), &box,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    if ((AItem.itemState & ODS_FOCUS) != 0)
        DrawFocusRect(AItem.hDC, &AItem.rcItem);
}

TProgressImage::TProgressImage(TControlSet& AControls, int AId, const design::TControl& AControl)
    : FControls(AControls), FHandle(AControls.Add(L"STATIC", "", SS_ICON | SS_CENTERIMAGE, AId, AControl))
{
    ShowStep();
}

void TProgressImage::NextStep()
{
    // Wraps after the last frame: frames run 0 to BusyIndicatorFrames-1, and the step after the
    // last is 0.
    FStep = (FStep + 1) % design::BusyIndicatorFrames;
    ShowStep();
}

void TProgressImage::Rescale()
{
    ShowStep();
}

void TProgressImage::ShowStep()
{
    const int size = FControls.Fonts().Scaled(design::BusyImageSize);
    // Each frame is its own icon resource, numbered from ORVANE_ICON_PROGRESS onward by FStep and
    // loaded at the scaled size; with LR_SHARED the system keeps and reuses the loaded icon, so it
    // is not destroyed here.
    auto* icon = static_cast<HICON>(LoadImageW(
        GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ORVANE_ICON_PROGRESS + FStep), IMAGE_ICON, size, size, LR_SHARED));
    SendMessageW(FHandle, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
}
