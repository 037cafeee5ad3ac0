#include "qt/fmuAdapterParamsDlg.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "qt/IPAddressEdit.h"
#include "qt/PageControls.h"
#include "engine/NetworkAdapterHelper.h"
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

constexpr const char* DefaultMask = "255.255.255.0";

} // namespace

TfmAdapterParamsDlg::TfmAdapterParamsDlg(QWidget* AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("fmAdapterParamsDlg"));
    setWindowTitle(UiText("Внимание!"));
    setFixedSize(DialogWidth, DialogHeight);
    const QFont Bold16 = UiFont("Arial", 16, true);

    lblStatus = MakeLabel(this, "lblStatus",
                          "ККТ не найдено.\r\n\r\nВ системе обнаружен сетевой адаптер, связанный с ККТ", Bold16);
    lblStatus->setWordWrap(true);
    lblStatus->setGeometry(Left, StatusTop, TextWidth, StatusHeight);

    rbDefault = new QRadioButton(this);
    rbDefault->setObjectName(QStringLiteral("rbDefault"));
    rbDefault->setFont(Bold16);
    rbDefault->setGeometry(Left, DefaultTop, TextWidth, DefaultHeight);
    rbDefault->setChecked(true);
    rbCustom = new QRadioButton(UiText("Сконфигурировать адаптер своими параметрами:"), this);
    rbCustom->setObjectName(QStringLiteral("rbCustom"));
    rbCustom->setFont(Bold16);
    rbCustom->move(Left, CustomTop);
    rbCustom->adjustSize();

    lblIPStatic = MakeLabel(this, "lblIPStatic", "IP адрес адаптера:", Bold16);
    lblIPStatic->setGeometry(Indent, AddressTop, EditLeft - Indent, EditHeight);
    ipStatic = new TIPAddressEdit(this, "ipStatic");
    ipStatic->setGeometry(EditLeft, AddressTop, EditWidth, EditHeight);
    ipStatic->SetText("192.168.137.1");
    lblIPMask = MakeLabel(this, "lblIPMask", "Маска:", Bold16);
    lblIPMask->setGeometry(Indent, MaskTop, EditLeft - Indent, EditHeight);
    ipMask = new TIPAddressEdit(this, "ipMask");
    ipMask->setGeometry(EditLeft, MaskTop, EditWidth, EditHeight);
    ipMask->SetText(DefaultMask);

    btnApply = new QPushButton(UiText("Применить параметры и повторить поиск"), this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnApply->setAutoDefault(false);
    btnCancel = new QPushButton(UiText("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setDefault(true);
    const int ButtonsLeft = DialogWidth - Left - CancelWidth - ButtonGap - ApplyWidth;
    btnApply->setGeometry(ButtonsLeft, ButtonsTop, ApplyWidth, ButtonHeight);
    btnCancel->setGeometry(ButtonsLeft + ApplyWidth + ButtonGap, ButtonsTop, CancelWidth, ButtonHeight);

    connect(btnApply, &QPushButton::clicked, this, [this] { done(AdapterDialogApply); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(AdapterDialogCancel); });
    connect(rbDefault, &QRadioButton::clicked, this, [this] { UpdateEnabled(); });
    connect(rbCustom, &QRadioButton::clicked, this, [this] { UpdateEnabled(); });
    UpdateEnabled();
}

void TfmAdapterParamsDlg::UpdateEnabled()
{
    const bool Custom = rbCustom->isChecked();
    for (QWidget* Control : std::initializer_list<QWidget*>{lblIPStatic, lblIPMask, ipStatic, ipMask})
        Control->setEnabled(Custom);
}

void TfmAdapterParamsDlg::showEvent(QShowEvent* AEvent)
{
    QDialog::showEvent(AEvent);
    UpdateEnabled();
}

int ExecuteAdapterParamsDlg(std::string& AIP, std::string& AMask)
{
    const std::string Proposal = DefaultAdapterAddress();
    TfmAdapterParamsDlg Dialog(QApplication::activeWindow());
    Dialog.ipStatic->SetText(Proposal);
    Dialog.rbDefault->setText(
        WrapToWidth(UiText("Сконфигурировать адаптер параметрами по умолчанию  (IP:" + Proposal + ")"),
                    Dialog.rbDefault->font(), Dialog.rbDefault->width() - RadioIndicatorWidth));
    const int Shown = UserDialogs().ExecModal(Dialog);
    // Closing the window counts as Cancel.
    const int Result = Shown == AdapterDialogApply ? AdapterDialogApply : AdapterDialogCancel;
    if (Dialog.rbCustom->isChecked()) {
        AIP = Dialog.ipStatic->Text();
        AMask = Dialog.ipMask->Text();
    } else {
        AIP = Proposal;
        AMask = DefaultMask;
    }
    return Result;
}
