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

namespace {

constexpr int DialogWidth = 526;
constexpr int DialogHeight = 305;
constexpr int Left = 16;
constexpr int Indent = 40;
constexpr int TextWidth = DialogWidth - 2 * Left;
constexpr int StatusTop = 12;
constexpr int StatusHeight = 66;
constexpr int DefaultTop = 90;
constexpr int DefaultHeight = 46;
constexpr int CustomTop = 144;
constexpr int AddressTop = 176;
constexpr int MaskTop = 208;
constexpr int EditLeft = 200;
constexpr int EditWidth = 170;
constexpr int EditHeight = 24;
constexpr int ButtonsTop = 264;
constexpr int ApplyWidth = 273;
constexpr int CancelWidth = 75;
constexpr int ButtonHeight = 25;
constexpr int ButtonGap = 8;
// Room the radio button's own circle takes before its text.
constexpr int RadioIndicatorWidth = 28;

} // namespace

TfmAdapterParamsDlg::TfmAdapterParamsDlg(TAdapterDialogPresenter& APresenter, QWidget* AParent)
    : QDialog(AParent), FPresenter(APresenter)
{
    setObjectName(QStringLiteral("fmAdapterParamsDlg"));
    setWindowTitle(UiText(texts::AttentionTitle));
    setFixedSize(DialogWidth, DialogHeight);
    const QFont bold16 = UiFont("Arial", 16, true);

    lblStatus = MakeLabel(this, "lblStatus", texts::AdapterFound, bold16);
    lblStatus->setWordWrap(true);
    lblStatus->setGeometry(Left, StatusTop, TextWidth, StatusHeight);

    rbDefault = new QRadioButton(this);
    rbDefault->setObjectName(QStringLiteral("rbDefault"));
    rbDefault->setFont(bold16);
    rbDefault->setGeometry(Left, DefaultTop, TextWidth, DefaultHeight);
    rbDefault->setText(WrapToWidth(UiText(FPresenter.View().DefaultChoice), rbDefault->font(),
                                   rbDefault->width() - RadioIndicatorWidth));
    rbCustom = new QRadioButton(UiText(texts::AdapterCustomChoice), this);
    rbCustom->setObjectName(QStringLiteral("rbCustom"));
    rbCustom->setFont(bold16);
    rbCustom->move(Left, CustomTop);
    rbCustom->adjustSize();

    lblIPStatic = MakeLabel(this, "lblIPStatic", texts::AdapterAddressLabel, bold16);
    lblIPStatic->setGeometry(Indent, AddressTop, EditLeft - Indent, EditHeight);
    ipStatic = new TIPAddressEdit(this, "ipStatic");
    ipStatic->setGeometry(EditLeft, AddressTop, EditWidth, EditHeight);
    lblIPMask = MakeLabel(this, "lblIPMask", texts::MaskLabel, bold16);
    lblIPMask->setGeometry(Indent, MaskTop, EditLeft - Indent, EditHeight);
    ipMask = new TIPAddressEdit(this, "ipMask");
    ipMask->setGeometry(EditLeft, MaskTop, EditWidth, EditHeight);

    btnApply = new QPushButton(UiText(texts::AdapterApplyButton), this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnApply->setAutoDefault(false);
    btnCancel = new QPushButton(UiText(texts::CancelButton), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setDefault(true);
    const int applyWidth = FitWidth(*btnApply, ApplyWidth);
    const int cancelWidth = FitWidth(*btnCancel, CancelWidth);
    const int buttonsLeft = DialogWidth - Left - cancelWidth - ButtonGap - applyWidth;
    btnApply->setGeometry(buttonsLeft, ButtonsTop, applyWidth, ButtonHeight);
    btnCancel->setGeometry(buttonsLeft + applyWidth + ButtonGap, ButtonsTop, cancelWidth, ButtonHeight);

    connect(btnApply, &QPushButton::clicked, this, [this] { done(AdapterDialogApply); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(AdapterDialogCancel); });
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
    Render();
}

void TfmAdapterParamsDlg::Render()
{
    FRendering = true;
    const auto& view = FPresenter.View();
    (view.Custom ? rbCustom : rbDefault)->setChecked(true);
    ipStatic->SetText(view.Address);
    ipMask->SetText(view.Mask);
    for (QWidget* control : std::initializer_list<QWidget*>{lblIPStatic, lblIPMask, ipStatic, ipMask})
        control->setEnabled(view.CustomFieldsEnabled);
    FRendering = false;
}
