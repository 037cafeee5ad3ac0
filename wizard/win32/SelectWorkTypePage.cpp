#include <algorithm>

#include "flow/Texts.h"
#include "win32/ControlIds.h"
#include "win32/Pages.h"

namespace {

constexpr int PageWidth = 612;
constexpr int PageHeight = 336;
constexpr int ListWidth = 300;
constexpr int ListHeight = 124;
constexpr int ListIndent = 20;
constexpr int RightMargin = 12;
constexpr int DeviceTop = 10;
constexpr int FirmwareTop = 36;
constexpr int BevelTop = 64;
constexpr int BevelHeight = 2;
constexpr int InfoTop = 74;
constexpr int ListTop = 100;
constexpr int MemoTop = 232;
constexpr int LineHeight = 22;
constexpr int MemoHeight = 96;
// What an explanation's line needs beyond its text so that the edit box does not wrap it.
constexpr int LineSlack = 8;
constexpr TFontSpec Font16{L"Arial", 16, false};
constexpr TFontSpec MemoFont{L"Arial", 15, false};
constexpr DWORD LineStyle = WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE | SS_ENDELLIPSIS;

} // namespace

TSelectWorkTypePage::TSelectWorkTypePage(TSelectWorkTypePresenter& APresenter, TStep AStep)
    : TPageView(AStep, SIZE{PageWidth, PageHeight}), FPresenter(APresenter)
{
}

void TSelectWorkTypePage::CreateControls()
{
    auto& controls = Controls();
    lblDevice = controls.Add(L"STATIC", "", LineStyle, ciLblDevice, Font16);
    lblFirmware = controls.Add(L"STATIC", "", LineStyle, ciLblFirmware, Font16);
    bvl = controls.Add(L"STATIC", "", WS_VISIBLE | SS_ETCHEDHORZ, ciBvl, WindowFont);
    lblInfo = controls.Add(L"STATIC", texts::ChooseInterface, LineStyle, ciLblInfo, Font16);
    listBox = std::make_unique<TChoiceList>(controls, ciListBox);
    // Read only, not in the tab order: the explanation of the offers.
    memInfo = controls.Add(L"EDIT", "", WS_VISIBLE | ES_MULTILINE | ES_READONLY, ciMemInfo, MemoFont);
}

void TSelectWorkTypePage::Layout(int AWidth, int /*AHeight*/)
{
    FWidth = AWidth;
    auto& controls = Controls();
    const int listLeft = (AWidth - ListWidth) / 2 + ListIndent;
    // The texts start beside the list, or further left when an explanation's line would otherwise
    // break with room to spare on the page.
    const int widest = static_cast<int>(controls.TextSize(memInfo).cx) + LineSlack;
    const int left = std::max(RightMargin, std::min(listLeft - ListIndent, AWidth - RightMargin - widest));
    const int stretch = AWidth - left - RightMargin;
    listBox->Rescale();
    controls.Place(listBox->Handle(), listLeft, ListTop, ListWidth, ListHeight);
    controls.Place(lblDevice, left, DeviceTop, stretch, LineHeight);
    controls.Place(lblFirmware, left, FirmwareTop, stretch, LineHeight);
    controls.Place(bvl, left, BevelTop, stretch, BevelHeight);
    controls.Place(lblInfo, left, InfoTop, stretch, LineHeight);
    controls.Place(memInfo, left, MemoTop, stretch, MemoHeight);
}

void TSelectWorkTypePage::OnCommand(int AId, int ACode)
{
    if (AId != ciListBox)
        return;
    if (ACode == LBN_SELCHANGE && TakesInput()) {
        const auto value = listBox->SelectedValue();
        FPresenter.Select(value ? std::optional(static_cast<TWorkType>(*value)) : std::nullopt);
    } else if (ACode == LBN_DBLCLK) {
        FPresenter.Activate();
    }
}

void TSelectWorkTypePage::OnDrawItem(const DRAWITEMSTRUCT& AItem)
{
    listBox->Draw(AItem);
}

void TSelectWorkTypePage::Render()
{
    Rendering([this] {
        const auto& view = FPresenter.View();
        UpdateControlText(lblDevice, view.Device);
        UpdateControlText(lblFirmware, view.Firmware);
        std::vector<std::pair<std::string, int>> rows;
        for (const auto& choice : view.Choices)
            rows.emplace_back(choice.Title, choice.Value);
        listBox->SetChoices(rows);
        listBox->SelectOnly(view.Selected ? std::optional<int>(*view.Selected) : std::nullopt);
        const bool newExplanation = ControlText(memInfo) != view.Explanation;
        UpdateControlText(memInfo, view.Explanation);
        if (newExplanation && FWidth > 0)
            Layout(FWidth, 0);
        FitScrollBar(memInfo);
        if (view.Selected && IsWindowVisible(Handle()))
            SetFocus(listBox->Handle());
    });
}
