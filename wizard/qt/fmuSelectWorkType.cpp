/*
 * Shows the chosen register's details and the interfaces it can use, taken from the presenter's
 * view. The user's selection goes back as a work type, and a double click goes to Activate. Render
 * refills the labels and the list, and replaces the explanation only when its text changed.
 */
#include "qt/fmuSelectWorkType.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>

#include "flow/ChoiceRows.h"
#include "flow/Texts.h"
#include "qt/PageControls.h"
#include "qt/UiText.h"

namespace layout = design::select_work_type;

TfmSelectWorkType::TfmSelectWorkType(TSelectWorkTypePresenter& APresenter)
    : TParamPage(TStep::stSelectWorkType, QSize(layout::Size.Width, layout::Size.Height)), FPresenter(APresenter)
{
    // Both labels start empty; Render sets them from the view.
    lblDevice = MakeLabel(this, layout::Device, "");
    lblFirmware = MakeLabel(this, layout::Firmware, "");
    bvl = Designed(new QFrame(this), layout::Bevel);
    bvl->setFrameShape(QFrame::HLine);
    bvl->setFrameShadow(QFrame::Sunken);
    lblInfo = MakeLabel(this, layout::Prompt, texts::ChooseInterface);
    listBox = new TChoiceList(this, layout::Choices);
    memInfo = MakeMemo(this, layout::Explanation);
    connect(listBox, &QListWidget::itemSelectionChanged, this, [this] {
        int value = 0;
        if (TakesInput())
            FPresenter.Select(listBox->SelectedValue(value) ? std::optional(static_cast<TWorkType>(value))
                                                            : std::nullopt);
    });
    connect(listBox, &QListWidget::itemDoubleClicked, this, [this] { FPresenter.Activate(); });
}

void TfmSelectWorkType::Render()
{
    Rendering([this] {
        const auto& view = FPresenter.View();
        lblDevice->setText(UiText(view.Device));
        lblFirmware->setText(UiText(view.Firmware));
        listBox->SetChoices(ChoiceRows(view.Choices));
        // The view's work type is passed to the list as its integer value, and nullopt clears the
        // selection.
        listBox->SelectOnly(view.Selected ? std::optional<int>(*view.Selected) : std::nullopt);
        // The explanation is replaced, and the page laid out again, only when its text differs,
        // since Design sizes the text column to the explanation's lines; an unchanged explanation
        // costs no relayout.
        if (memInfo->toPlainText() != UiText(view.Explanation)) {
            memInfo->setPlainText(UiText(view.Explanation));
            LayOut();
        }
        if (view.Selected && isVisible())
            listBox->setFocus();
    });
}

design::TLayout TfmSelectWorkType::Design(design::TSize APage, const design::ITextMeasure& AMeasure) const
{
    return layout::Layout(APage, AMeasure);
}
