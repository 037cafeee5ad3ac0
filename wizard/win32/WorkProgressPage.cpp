/*
 * Shows a running setup task for its presenter and how it ended: a busy animation, a status line,
 * a stop button, and then a result, details and two exit hints. Render drives two window timers
 * from the view: one calls the presenter's Tick while Polling holds, and the other steps the
 * animation while it is visible. OnCommand passes stop clicks to StopTask, and OnTimer tells the
 * timers apart by their ids.
 */
#include "win32/WorkProgressPage.h"

#include "flow/Texts.h"
#include "win32/ControlIds.h"

namespace layout = design::work_progress;

namespace {

// A single-line edit draws its text at the top: it is as high as its line and centred in the row.
constexpr int StatusLineHeight = 22;

constexpr UINT_PTR PollTimer = 1;
constexpr UINT_PTR AnimationTimer = 2;

} // namespace

TWorkProgressPage::TWorkProgressPage(TWorkProgressPresenter& APresenter, TStep AStep)
    : TPageView(AStep, layout::Size), FPresenter(APresenter)
{
}

void TWorkProgressPage::CreateControls()
{
    auto& controls = Controls();
    constexpr DWORD lineStyle = SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE;
    gifProgress = std::make_unique<TProgressImage>(controls, ciGifProgress, layout::Progress);
    edtStatus = controls.Add(L"EDIT", "", WS_VISIBLE | ES_READONLY | ES_AUTOHSCROLL, ciEdtStatus, layout::Status);
    btnStop = controls.Button(texts::StopButton, ciBtnStop, layout::Stop);
    // The stop button starts disabled; Render later enables it from StopEnabled.
    EnableWindow(btnStop, FALSE);
    lblResult = controls.Label("", ciLblResult, layout::Result, lineStyle);
    memInfo = controls.Add(L"EDIT", "", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, ciMemInfo, layout::Details);
    lblFinal = controls.Label(texts::FinalExitHint, ciLblFinal, layout::ExitHint, lineStyle);
    lblFinal2 = controls.Label(texts::FinalNewDeviceHint, ciLblFinal2, layout::NewDeviceHint, lineStyle);
}

design::TLayout TWorkProgressPage::Design(design::TSize APage, const design::ITextMeasure& AMeasure) const
{
    auto placed = layout::Layout(APage, AMeasure);
    // The status edit keeps its row's centre but shrinks to one line. For a 30-high box, the top
    // moves down (30 - 22) / 2 = 4 and the height becomes 22.
    for (auto& [Control, Box] : placed)
        if (Control == &layout::Status) {
            Box.Top += (Box.Height - StatusLineHeight) / 2;
            Box.Height = StatusLineHeight;
        }
    return placed;
}

void TWorkProgressPage::LaidOut()
{
    // Runs after each layout, so the animation is rescaled to the new boxes.
    gifProgress->Rescale();
    // Without the edit box's own margins the details start right under "Ошибка:"; a new font
    // brings the margins back, so they go at every layout.
    SendMessageW(memInfo, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(0, 0));
}

void TWorkProgressPage::OnCommand(int AId, int ACode)
{
    if (AId == ciBtnStop && ACode == BN_CLICKED)
        FPresenter.StopTask();
}

void TWorkProgressPage::OnTimer(UINT_PTR ATimer)
{
    if (ATimer == PollTimer)
        FPresenter.Tick();
    else if (ATimer == AnimationTimer)
        gifProgress->NextStep();
}

void TWorkProgressPage::Render()
{
    const auto& view = FPresenter.View();
    // RunTimer gets the flag on every render, so polling at the presenter's interval follows
    // view.Polling.
    RunTimer(PollTimer, TWorkProgressPresenter::PollIntervalMs, view.Polling);
    UpdateControlText(edtStatus, view.Status);
    SetEnabled(btnStop, view.StopEnabled);
    SetVisible(gifProgress->Handle(), view.ProgressVisible);
    // Animation frames advance only while the progress image is shown.
    RunTimer(AnimationTimer, design::BusyIndicatorFrameMs, view.ProgressVisible);
    UpdateControlText(lblResult, view.Result);
    Controls().SetTextColor(lblResult, view.ResultColor);
    UpdateControlText(memInfo, view.Info);
    // The scroll bar is fitted after the details text changes.
    FitScrollBar(memInfo);
    // The result, the details and both hints are shown only once the view says the task has ended.
    for (HWND control : {lblResult, memInfo, lblFinal, lblFinal2})
        SetVisible(control, view.Ended);
}
