#include "flow/Texts.h"
#include "win32/ControlIds.h"
#include "win32/Pages.h"

namespace {

constexpr int PageWidth = 600;
constexpr int PageHeight = 260;
constexpr int Margin = 16;
constexpr int StatusTop = 16;
constexpr int StatusHeight = 32;
// A single-line edit draws its text at the top: it is as high as its line and centred in the row.
constexpr int StatusLineHeight = 22;
constexpr int Gap = 8;
constexpr int StopWidth = 75;
constexpr int StopHeight = 25;
constexpr int ResultTop = 64;
constexpr int ResultHeight = 24;
constexpr int InfoTop = 92;
constexpr int InfoHeight = 84;
constexpr int FinalHeight = 20;
constexpr int FinalBottomMargin = 8;

constexpr UINT_PTR PollTimer = 1;
constexpr UINT_PTR AnimationTimer = 2;

constexpr TFontSpec StatusFont{L"Arial Narrow", 16, false};
constexpr TFontSpec Bold16{L"Arial", 16, true};
constexpr TFontSpec FinalFont{L"Arial", 14, false};

} // namespace

TWorkProgressPage::TWorkProgressPage(TWorkProgressPresenter& APresenter, TStep AStep)
    : TPageView(AStep, SIZE{PageWidth, PageHeight}), FPresenter(APresenter)
{
}

void TWorkProgressPage::CreateControls()
{
    auto& controls = Controls();
    gifProgress = std::make_unique<TProgressImage>(controls, ciGifProgress);
    edtStatus = controls.Add(L"EDIT", "", WS_VISIBLE | ES_READONLY | ES_AUTOHSCROLL, ciEdtStatus, StatusFont);
    btnStop = controls.Button(texts::StopButton, ciBtnStop);
    EnableWindow(btnStop, FALSE);
    lblResult = controls.Add(L"STATIC", "", SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE, ciLblResult, Bold16);
    memInfo = controls.Add(L"EDIT", "", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, ciMemInfo, Bold16);
    lblFinal =
        controls.Add(L"STATIC", texts::FinalExitHint, SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE, ciLblFinal, FinalFont);
    lblFinal2 = controls.Add(L"STATIC", texts::FinalNewDeviceHint, SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE, ciLblFinal2,
                             FinalFont);
}

void TWorkProgressPage::Layout(int AWidth, int AHeight)
{
    auto& controls = Controls();
    gifProgress->Rescale();
    controls.Place(gifProgress->Handle(), Margin, StatusTop, TProgressImage::Width, TProgressImage::Height);
    const int stopLeft = AWidth - Margin - StopWidth;
    const int statusLeft = Margin + TProgressImage::Width + Gap;
    controls.Place(edtStatus, statusLeft, StatusTop + (StatusHeight - StatusLineHeight) / 2,
                   stopLeft - Gap - statusLeft, StatusLineHeight);
    controls.Place(btnStop, stopLeft, StatusTop + (StatusHeight - StopHeight) / 2, StopWidth, StopHeight);
    controls.Place(lblResult, Margin, ResultTop, AWidth - 2 * Margin, ResultHeight);
    controls.Place(memInfo, Margin, InfoTop, AWidth - 2 * Margin, InfoHeight);
    // Without the edit box's own margins the details start right under "Ошибка:"; a new font
    // brings the margins back, so they go at every layout.
    SendMessageW(memInfo, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(0, 0));
    const int final2Top = AHeight - FinalBottomMargin - FinalHeight;
    controls.Place(lblFinal2, Margin, final2Top, AWidth - 2 * Margin, FinalHeight);
    controls.Place(lblFinal, Margin, final2Top - FinalHeight, AWidth - 2 * Margin, FinalHeight);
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
    RunTimer(PollTimer, TWorkProgressPresenter::PollIntervalMs, view.Polling);
    UpdateControlText(edtStatus, view.Status);
    SetEnabled(btnStop, view.StopEnabled);
    SetVisible(gifProgress->Handle(), view.ProgressVisible);
    RunTimer(AnimationTimer, TProgressImage::StepMs, view.ProgressVisible);
    UpdateControlText(lblResult, view.Result);
    Controls().SetTextColor(lblResult, view.ResultColor);
    UpdateControlText(memInfo, view.Info);
    FitScrollBar(memInfo);
    for (HWND control : {lblResult, memInfo, lblFinal, lblFinal2})
        SetVisible(control, view.Ended);
}
