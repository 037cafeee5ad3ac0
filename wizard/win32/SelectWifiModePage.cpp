/*
 * Shows the Wi-Fi modes as a one-choice list: Render fills and selects it from the presenter's
 * view inside Rendering, and the list's notifications go back to the presenter as a selection or
 * an activation.
 */
#include "win32/SelectWifiModePage.h"

#include "flow/ChoiceRows.h"
#include "flow/Texts.h"
#include "win32/ControlIds.h"

namespace layout = design::select_wifi_mode;

TSelectWifiModePage::TSelectWifiModePage(TSelectWifiModePresenter& APresenter, TStep AStep)
    : TPageView(AStep, layout::Size), FPresenter(APresenter)
{
}

void TSelectWifiModePage::CreateControls()
{
    lblInfo = Controls().Label(texts::ChooseWifiMode, ciLblInfo, layout::Prompt,
                               WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE);
    listBox = std::make_unique<TChoiceList>(Controls(), ciListBox, layout::Choices);
}

design::TLayout TSelectWifiModePage::Design(design::TSize APage, const design::ITextMeasure& AMeasure) const
{
    return layout::Layout(APage, AMeasure);
}

void TSelectWifiModePage::LaidOut()
{
    listBox->Rescale();
}

void TSelectWifiModePage::OnCommand(int AId, int ACode)
{
    if (AId != ciListBox)
        return;
    // A selection change is passed on only when it comes from the engineer rather than Render; a
    // double click activates the choice.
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
        listBox->SetChoices(ChoiceRows(view.Choices));
        listBox->SelectOnly(view.Selected);
        // Focus moves to the list only when a mode is selected and the page is showing.
        if (view.Selected && IsWindowVisible(Handle()))
            SetFocus(listBox->Handle());
    });
}
