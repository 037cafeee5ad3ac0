/*
 * Shows the device and firmware lines, the interface choices and their explanation, all taken from
 * the presenter's view by Render. List values are the interface values as integers, cast back to
 * TWorkType when the engineer selects a row.
 */
#include "win32/SelectWorkTypePage.h"

#include <algorithm>

#include "flow/ChoiceRows.h"
#include "flow/Texts.h"
#include "win32/ControlIds.h"

namespace layout = design::select_work_type;

namespace {

// Single-line labels, cut with an ellipsis when too long.
constexpr DWORD LineStyle = WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE | SS_ENDELLIPSIS;

} // namespace

TSelectWorkTypePage::TSelectWorkTypePage(TSelectWorkTypePresenter& APresenter, TStep AStep)
    : TPageView(AStep, layout::Size), FPresenter(APresenter)
{
}

void TSelectWorkTypePage::CreateControls()
{
    auto& controls = Controls();
    lblDevice = controls.Label("", ciLblDevice, layout::Device, LineStyle);
    lblFirmware = controls.Label("", ciLblFirmware, layout::Firmware, LineStyle);
    bvl = controls.Label("", ciBvl, layout::Bevel, WS_VISIBLE | SS_ETCHEDHORZ);
    lblInfo = controls.Label(texts::ChooseInterface, ciLblInfo, layout::Prompt, LineStyle);
    listBox = std::make_unique<TChoiceList>(controls, ciListBox, layout::Choices);
    // Read only, not in the tab order: the explanation of the offers.
    memInfo = controls.Add(L"EDIT", "", WS_VISIBLE | ES_MULTILINE | ES_READONLY, ciMemInfo, layout::Explanation);
}

design::TLayout TSelectWorkTypePage::Design(design::TSize APage, const design::ITextMeasure& AMeasure) const
{
    return layout::Layout(APage, AMeasure);
}

void TSelectWorkTypePage::LaidOut()
{
    listBox->Rescale();
}

void TSelectWorkTypePage::OnCommand(int AId, int ACode)
{
    if (AId != ciListBox)
        return;
    if (ACode == LBN_SELCHANGE && TakesInput()) {
        const auto value = listBox->SelectedValue();
        // The list's integer goes back as a TWorkType; no selection stays empty.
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
        listBox->SetChoices(ChoiceRows(view.Choices));
        listBox->SelectOnly(view.Selected ? std::optional<int>(*view.Selected) : std::nullopt);
        // Compared before the update: a changed explanation reruns the layout, whose design is
        // given the text measure, and the scroll bar is then fitted to the text at its new size.
        const bool newExplanation = ControlText(memInfo) != view.Explanation;
        UpdateControlText(memInfo, view.Explanation);
        if (newExplanation)
            LayOut();
        FitScrollBar(memInfo);
        // The list takes the focus only when an interface is selected and the page is showing.
        if (view.Selected && IsWindowVisible(Handle()))
            SetFocus(listBox->Handle());
    });
}
