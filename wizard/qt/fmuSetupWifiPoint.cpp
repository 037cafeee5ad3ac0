/*
 * Shows the Wi-Fi network's name and password in two edits. Each keystroke is passed to the
 * presenter while the page takes input. Render writes the view's values back into an edit only
 * where they differ.
 */
#include "qt/fmuSetupWifiPoint.h"

#include <QLabel>
#include <QLineEdit>

#include "flow/Texts.h"
#include "qt/PageControls.h"
#include "qt/UiText.h"

namespace layout = design::wifi_point;

TfmSetupWifiPoint::TfmSetupWifiPoint(TWifiPointPresenter& APresenter)
    : TParamPage(TStep::stSetupWifiPoint, QSize(layout::Size.Width, layout::Size.Height)), FPresenter(APresenter)
{
    lbl1 = MakeLabel(this, layout::NameLabel, texts::PointNameLabel);
    edtPointName = Designed(new QLineEdit(this), layout::Name);
    lbl2 = MakeLabel(this, layout::PasswordLabel, texts::PointPasswordLabel);
    edtPointPassword = Designed(new QLineEdit(this), layout::Password);
    // The password edit masks what is typed.
    edtPointPassword->setEchoMode(QLineEdit::Password);
    lbl5 = MakeLabel(this, layout::Hint, texts::EnterSettingsHint);
    LayOut();
    connect(edtPointName, &QLineEdit::textChanged, this, [this](const QString& AText) {
        // Edits reach the presenter only while TakesInput holds, so text set by Render is not
        // echoed back.
        if (TakesInput())
            FPresenter.SetName(StdText(AText));
    });
    connect(edtPointPassword, &QLineEdit::textChanged, this, [this](const QString& AText) {
        if (TakesInput())
            FPresenter.SetPassword(StdText(AText));
    });
}

design::TLayout TfmSetupWifiPoint::Design(design::TSize APage, const design::ITextMeasure& AMeasure) const
{
    return layout::Layout(APage, AMeasure);
}

void TfmSetupWifiPoint::Render()
{
    Rendering([this] {
        const auto& view = FPresenter.View();
        // setText on a QLineEdit moves the cursor to the end and emits textChanged, so an edit
        // that already matches the view is left untouched.
        if (StdText(edtPointName->text()) != view.Name)
            edtPointName->setText(UiText(view.Name));
        if (StdText(edtPointPassword->text()) != view.Password)
            edtPointPassword->setText(UiText(view.Password));
    });
}
