/*
 * Builds the adapter dialog at a fixed size, binds its controls to TAdapterDialogPresenter and
 * renders the presenter's view. Apply and Cancel end the dialog with AdapterDialogApply or
 * AdapterDialogCancel, which its caller compares against. FRendering marks the changes Render
 * makes, so that their signals are not fed back to the presenter.
 */
#include "qt/fmuAdapterParamsDlg.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "flow/Texts.h"
#include "qt/IPAddressEdit.h"
#include "qt/PageControls.h"
#include "qt/UiText.h"
#include "qt/UserDialogs.h"

namespace layout = design::adapter_dialog;

namespace {

// Room the radio button's own circle takes before its text, which it cannot wrap by itself.
constexpr int RadioIndicatorWidth = 28;

} // namespace

TfmAdapterParamsDlg::TfmAdapterParamsDlg(TAdapterDialogPresenter& APresenter, QWidget* AParent)
    : QDialog(AParent), FPresenter(APresenter)
{
    setObjectName(QStringLiteral("fmAdapterParamsDlg"));
    setWindowTitle(UiText(texts::AttentionTitle));
    // The layout here takes no page size, only the measure, so the dialog cannot be resized.
    setFixedSize(layout::ClientSize.Width, layout::ClientSize.Height);

    lblStatus = MakeLabel(this, layout::Status, texts::AdapterFound);
    lblStatus->setWordWrap(true);
    rbDefault = Designed(new QRadioButton(this), layout::Default);
    rbCustom = Designed(new QRadioButton(UiText(texts::AdapterCustomChoice), this), layout::Custom);
    lblIPStatic = MakeLabel(this, layout::AddressLabel, texts::AdapterAddressLabel);
    ipStatic = new TIPAddressEdit(this, layout::Address);
    lblIPMask = MakeLabel(this, layout::MaskLabel, texts::MaskLabel);
    ipMask = new TIPAddressEdit(this, layout::Mask);
    btnApply = Designed(new QPushButton(UiText(texts::AdapterApplyButton), this), layout::Apply);
    btnApply->setAutoDefault(false);
    btnCancel = Designed(new QPushButton(UiText(texts::CancelButton), this), layout::Cancel);
    // Cancel is the default, so Enter cancels; Apply has autoDefault off, so focus on it does not
    // make it the default.
    btnCancel->setDefault(true);
    PlaceWidgets(*this, layout::Layout(TWidgetMeasure(*this)));
    // The default choice's text is set only after PlaceWidgets, because wrapping needs the
    // button's placed width; a button 300 px wide leaves 272 px for its text.
    rbDefault->setText(WrapToWidth(UiText(FPresenter.View().DefaultChoice), rbDefault->font(),
                                   rbDefault->width() - RadioIndicatorWidth));

    connect(btnApply, &QPushButton::clicked, this, [this] { done(AdapterDialogApply); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(AdapterDialogCancel); });
    // The choice re-renders at once so the address fields follow it; rbDefault needs no handler,
    // since checking it unchecks rbCustom and arrives here as toggled(false).
    connect(rbCustom, &QRadioButton::toggled, this, [this](bool AChecked) {
        if (!FRendering) {
            FPresenter.SetCustom(AChecked);
            Render();
        }
    });
    ipStatic->SetOnChange([this] {
        if (!FRendering)
            FPresenter.SetAddress(ipStatic->Text());
    });
    ipMask->SetOnChange([this] {
        if (!FRendering)
            FPresenter.SetMask(ipMask->Text());
    });
    // The first render sets the checked choice and the fields before the dialog is shown.
    Render();
}

void TfmAdapterParamsDlg::Render()
{
    FRendering = true;
    const auto& view = FPresenter.View();
    (view.Custom ? rbCustom : rbDefault)->setChecked(true);
    ipStatic->SetText(view.Address);
    ipMask->SetText(view.Mask);
    // The labels share their fields' enabled state.
    for (QWidget* control : std::initializer_list<QWidget*>{lblIPStatic, lblIPMask, ipStatic, ipMask})
        control->setEnabled(view.CustomFieldsEnabled);
    FRendering = false;
}
