/*
 * Shows the device search: a status line with a busy animation, a report list of found devices,
 * and stop and repeat buttons, all driven by the presenter's view state. Render copies that state
 * into the controls under Rendering, and starts or stops the poll timer, whose ticks call the
 * presenter's Tick, and the animation timer. The engineer's clicks, selections and double clicks
 * go back to the presenter, while selection changes made by Render itself are filtered out through
 * TakesInput.
 */
#include "win32/SearchDevicePage.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>

#include "flow/Texts.h"
#include "platform/WideText_win32.h"
#include "win32/ControlIds.h"

namespace layout = design::search_device;

namespace {

// Room beside a cell's text, and the longest cell text measured.
constexpr int ColumnPadding = 16;
// Cells longer than this are measured cut to the characters that fit.
constexpr int CellCapacity = 256;

constexpr WPARAM ColumnModel = 0;
constexpr WPARAM ColumnSerial = 1;
constexpr WPARAM ColumnConnection = 2;

// Timer ids on this page's window; RunTimer tracks each one separately.
constexpr UINT_PTR PollTimer = 1;
constexpr UINT_PTR AnimationTimer = 2;

void AddColumn(HWND AList, WPARAM AIndex, const char* ATitle)
{
    std::wstring title = platform::Utf8ToWide(ATitle);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_SUBITEM;
    column.pszText = title.data();
    column.iSubItem = static_cast<int>(AIndex);
    // LVCF_SUBITEM ties column AIndex to sub-item AIndex, which SetCell writes; the title buffer
    // only has to outlive the call.
    SendMessageW(AList, LVM_INSERTCOLUMNW, AIndex, reinterpret_cast<LPARAM>(&column));
}

void SetCell(HWND AList, int ARow, WPARAM AColumn, const std::string& AText)
{
    std::wstring text = platform::Utf8ToWide(AText);
    LVITEMW item{};
    item.iSubItem = static_cast<int>(AColumn);
    item.pszText = text.data();
    // Sets the text of an existing row's sub-item; the model column's text is given when
    // RenderRows inserts the row.
    SendMessageW(AList, LVM_SETITEMTEXTW, static_cast<WPARAM>(ARow), reinterpret_cast<LPARAM>(&item));
}

// A column as wide as its title and its widest cell, as a header's double click makes it.
void FitColumn(HWND AList, WPARAM AColumn, const char* ATitle, int APadding)
{
    auto widthOf = [AList](const std::wstring& AText) {
        return static_cast<int>(SendMessageW(AList, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(AText.c_str())));
    };
    // Starts at the title's width, so an empty list still shows the whole title; e.g. a title of
    // 40, cells of 70 and 95 pixels and padding 16 give 111.
    int width = widthOf(platform::Utf8ToWide(ATitle));
    const auto rows = SendMessageW(AList, LVM_GETITEMCOUNT, 0, 0);
    for (LRESULT row = 0; row < rows; ++row) {
        // Cleared for each row so a failed read measures as empty rather than as the previous
        // cell.
        wchar_t cell[CellCapacity] = L"";
        LVITEMW item{};
        item.iSubItem = static_cast<int>(AColumn);
        item.pszText = cell;
        item.cchTextMax = CellCapacity;
        SendMessageW(AList, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        width = std::max(width, widthOf(cell));
    }
    SendMessageW(AList, LVM_SETCOLUMNWIDTH, AColumn, width + APadding);
}

} // namespace

TSearchDevicePage::TSearchDevicePage(TSearchDevicePresenter& APresenter, TStep AStep)
    : TPageView(AStep, layout::Size), FPresenter(APresenter)
{
}

void TSearchDevicePage::CreateControls()
{
    auto& controls = Controls();
    lblStatus = controls.Label(texts::SearchStarting, ciLblStatus, layout::Status,
                               WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE | SS_ENDELLIPSIS);
    gifProgress = std::make_unique<TProgressImage>(controls, ciGifProgress, layout::Progress);
    lvDevices = controls.Add(
        WC_LISTVIEWW, "", WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
        ciLvDevices, layout::Devices, WS_EX_CLIENTEDGE);
    // Mask and value are the same, so only these two extended styles change.
    SendMessageW(lvDevices, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER,
                 LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    // Columns are inserted in index order, which fixes their display order.
    AddColumn(lvDevices, ColumnModel, texts::ColumnModel);
    AddColumn(lvDevices, ColumnSerial, texts::ColumnSerialNumber);
    AddColumn(lvDevices, ColumnConnection, texts::ColumnConnection);
    btnStop = controls.Button(texts::StopSearchButton, ciBtnStop, layout::Stop);
    btnStart = controls.Button(texts::RepeatSearchButton, ciBtnStart, layout::Start);
    // Created without WS_VISIBLE; Render shows it when the view asks for the hint.
    lblNext =
        controls.Label(texts::ChooseDeviceHint, ciLblNext, layout::NextHint, SS_RIGHT | SS_NOPREFIX | SS_CENTERIMAGE);
}

design::TLayout TSearchDevicePage::Design(design::TSize APage, const design::ITextMeasure& AMeasure) const
{
    return layout::Layout(APage, AMeasure);
}

void TSearchDevicePage::LaidOut()
{
    gifProgress->Rescale();
    // The serial number column gets a fixed scaled width; only model and connection follow their
    // contents.
    SendMessageW(lvDevices, LVM_SETCOLUMNWIDTH, ColumnSerial,
                 Controls().Fonts().Scaled(layout::SerialNumberColumnWidth));
    FitColumns();
}

void TSearchDevicePage::OnCommand(int AId, int ACode)
{
    // Only button clicks count; other notification codes are ignored.
    if (ACode != BN_CLICKED)
        return;
    if (AId == ciBtnStop)
        FPresenter.StopSearch();
    else if (AId == ciBtnStart)
        FPresenter.StartSearch();
}

LRESULT TSearchDevicePage::OnNotify(const NMHDR& AHeader)
{
    if (AHeader.idFrom != ciLvDevices)
        return 0;
    if (AHeader.code == LVN_ITEMCHANGED) {
        const auto& change = reinterpret_cast<const NMLISTVIEW&>(AHeader);
        // LVN_ITEMCHANGED also arrives for focus and other state changes; only a change of the
        // selected bit goes on.
        if ((change.uChanged & LVIF_STATE) == 0 || ((change.uOldState ^ change.uNewState) & LVIS_SELECTED) == 0)
            return 0;
        // Selections set by Render, or made while the page is hidden, are not taken as the
        // engineer's choice.
        if (!TakesInput() || !IsWindowVisible(Handle()))
            return 0;
        // Starting from -1 finds the first selected row, or -1 when none is, which becomes an
        // empty selection.
        const auto selected = SendMessageW(lvDevices, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
        FPresenter.Select(selected < 0 ? std::nullopt : std::optional(static_cast<std::size_t>(selected)));
    } else if (AHeader.code == NM_DBLCLK) {
        // iItem is negative when the double click lands on no row.
        if (reinterpret_cast<const NMITEMACTIVATE&>(AHeader).iItem >= 0)
            FPresenter.Activate();
    }
    return 0;
}

void TSearchDevicePage::OnTimer(UINT_PTR ATimer)
{
    if (ATimer == PollTimer)
        FPresenter.Tick();
    else if (ATimer == AnimationTimer)
        gifProgress->NextStep();
}

void TSearchDevicePage::Render()
{
    // Inside Rendering, the selection changes RenderRows makes come back through OnNotify with
    // TakesInput false.
    Rendering([this] {
        const auto& view = FPresenter.View();
        // Polling runs only while the view asks for it, and the animation only while the indicator
        // shows.
        RunTimer(PollTimer, TSearchDevicePresenter::PollIntervalMs, view.Polling);
        UpdateControlText(lblStatus, view.Status);
        SetVisible(gifProgress->Handle(), view.ProgressVisible);
        RunTimer(AnimationTimer, design::BusyIndicatorFrameMs, view.ProgressVisible);
        SetEnabled(btnStop, view.StopEnabled);
        SetEnabled(btnStart, view.StartEnabled);
        SetVisible(lblNext, view.HintVisible);
        RenderRows();
    });
}

void TSearchDevicePage::FitColumns()
{
    const int padding = Controls().Fonts().Scaled(ColumnPadding);
    FitColumn(lvDevices, ColumnModel, texts::ColumnModel, padding);
    FitColumn(lvDevices, ColumnConnection, texts::ColumnConnection, padding);
}

void TSearchDevicePage::RenderRows()
{
    const auto& rows = FPresenter.View().Rows;
    const auto shown = static_cast<std::size_t>(SendMessageW(lvDevices, LVM_GETITEMCOUNT, 0, 0));
    auto count = shown;
    // Rows are only appended while the view grows; a shorter view clears the list and rebuilds it.
    // E.g. 3 shown and 5 wanted inserts rows 3 and 4; 3 shown and 0 wanted clears the list.
    if (count > rows.size()) {
        SendMessageW(lvDevices, LVM_DELETEALLITEMS, 0, 0);
        count = 0;
    }
    for (auto i = count; i < rows.size(); ++i) {
        std::wstring model = platform::Utf8ToWide(rows[i].Model);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = model.data();
        // The index the list returns is the one used for the row's cells.
        const auto row = static_cast<int>(SendMessageW(lvDevices, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        SetCell(lvDevices, row, ColumnSerial, rows[i].SerialNumber);
        SetCell(lvDevices, row, ColumnConnection, rows[i].Connection);
    }
    // Emptied for a new search as well as grown: no column keeps the width of rows now gone.
    if (rows.size() != shown)
        FitColumns();
    const auto selected = FPresenter.View().Selected;
    // Only rows whose selected state differs are changed, so unchanged rows raise no
    // notifications; the selected row also takes the focus.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool wanted = selected && *selected == i;
        const auto state = SendMessageW(lvDevices, LVM_GETITEMSTATE, i, LVIS_SELECTED);
        if (((state & LVIS_SELECTED) != 0) == wanted)
            continue;
        LVITEMW item{};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = wanted ? LVIS_SELECTED | LVIS_FOCUSED : 0;
        SendMessageW(lvDevices, LVM_SETITEMSTATE, i, reinterpret_cast<LPARAM>(&item));
    }
}
