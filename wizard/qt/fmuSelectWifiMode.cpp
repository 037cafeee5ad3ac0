/*
 * Fills the Wi-Fi mode list from the presenter's view and selects the view's choice. The user's
 * selection goes back to the presenter as the chosen item's value, and a double click goes to
 * Activate.
 */
#include "qt/fmuSelectWifiMode.h"

#include <QLabel>

#include "flow/ChoiceRows.h"
#include "flow/Texts.h"
#include "qt/PageControls.h"
#include "qt/UiText.h"

namespace layout = design::select_wifi_mode;

TfmSelectWifiMode::TfmSelectWifiMode(TSelectWifiModePresenter& APresenter)
    : TParamPage(TStep::stSelectWifiMode, QSize(layout::Size.Width, layout::Size.Height)), FPresenter(APresenter)
{
    lblInfo = MakeLabel(this, layout::Prompt, texts::ChooseWifiMode);
    listBox = new TChoiceList(this, layout::Choices);
    connect(listBox, &QListWidget::itemSelectionChanged, this, [this] {
        int value = 0;
        // SelectedValue fills value; when it reports no selection, the presenter gets nullopt.
        // Nothing is passed while TakesInput is false.
        if (TakesInput())
            FPresenter.Select(listBox->SelectedValue(value) ? std::optional<std::int32_t>(value) : std::nullopt);
    });
    connect(listBox, &QListWidget::itemDoubleClicked, this, [this] { FPresenter.Activate(); });
}

design::TLayout TfmSelectWifiMode::Design(design::TSize APage, const design::ITextMeasure& AMeasure) const
{
    return layout::Layout(APage, AMeasure);
}

void TfmSelectWifiMode::Render()
{
    Rendering([this] {
        const auto& view = FPresenter.View();
        listBox->SetChoices(ChoiceRows(view.Choices));
        listBox->SelectOnly(view.Selected);
        // The list takes the focus only when a mode is selected and the page is on screen.
        if (view.Selected && isVisible())
            listBox->setFocus();
    });
}
