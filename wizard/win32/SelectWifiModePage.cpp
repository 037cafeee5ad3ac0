#include "flow/Texts.h"
#include "win32/ControlIds.h"
#include "win32/Pages.h"

namespace {

constexpr int PageWidth = 600;
constexpr int PageHeight = 200;
constexpr int ListWidth = 520;
constexpr int ListHeight = 124;
constexpr int ListIndent = 20;
constexpr int InfoTop = 16;
constexpr int ListTop = 46;
constexpr int LineHeight = 22;
constexpr TFontSpec InfoFont{L"Arial", 16, false};

} // namespace

TSelectWifiModePage::TSelectWifiModePage(TSelectWifiModePresenter& APresenter, TStep AStep)
    : TPageView(AStep, SIZE{PageWidth, PageHeight}), FPresenter(APresenter)
{
}

void TSelectWifiModePage::CreateControls()
{
    lblInfo = Controls().Add(L"STATIC", texts::ChooseWifiMode, WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE,
                             ciLblInfo, InfoFont);
    listBox = std::make_unique<TChoiceList>(Controls(), ciListBox);
}

void TSelectWifiModePage::Layout(int AWidth, int /*AHeight*/)
{
    const int listLeft = (AWidth - ListWidth) / 2 + ListIndent;
    listBox->Rescale();
    Controls().Place(listBox->Handle(), listLeft, ListTop, ListWidth, ListHeight);
    Controls().Place(lblInfo, listLeft - ListIndent, InfoTop, AWidth - listLeft + ListIndent, LineHeight);
}

void TSelectWifiModePage::OnCommand(int AId, int ACode)
{
    if (AId != ciListBox)
        return;
    if (ACode == LBN_SELCHANGE && TakesInput())
        FPresenter.Select(listBox->SelectedValue());
    else if (ACode == LBN_DBLCLK)
        FPresenter.Activate();
}

void TSelectWifiModePage::OnDrawItem(const DRAWITEMSTRUCT& AItem)
{
    listBox->Draw(AItem);
}

void TSelectWifiModePage::Render()
{
    Rendering([this] {
        const auto& view = FPresenter.View();
        std::vector<std::pair<std::string, int>> rows;
        for (const auto& choice : view.Choices)
            rows.emplace_back(choice.Title, choice.Mode);
        listBox->SetChoices(rows);
        listBox->SelectOnly(view.Selected);
        if (view.Selected && IsWindowVisible(Handle()))
            SetFocus(listBox->Handle());
    });
}
