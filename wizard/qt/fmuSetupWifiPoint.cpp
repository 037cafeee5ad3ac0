#include "qt/fmuSetupWifiPoint.h"

#include <QLabel>
#include <QLineEdit>

#include "qt/PageControls.h"
#include "qt/fmuWorkProgress.h"
#include "engine/untDriver.h"
#include "qt/UiText.h"

namespace {

constexpr int PageWidth = 600;
constexpr int PageHeight = 200;
constexpr int Left = 40;
constexpr int EditLeft = 230;
constexpr int EditWidth = 260;
constexpr int EditHeight = 26;
constexpr int NameTop = 24;
constexpr int PasswordTop = 64;
constexpr int HintTop = 120;

} // namespace

TfmSetupWifiPoint::TfmSetupWifiPoint() : TParamPage("Параметры точки доступа Wi-Fi", QSize(PageWidth, PageHeight))
{
    const QFont Bold16 = UiFont("Arial", 16, true);
    const QFont EditFont = UiFont("Tahoma", 15, true);
    lbl1 = MakeLabel(this, "lbl1", "Имя точки доступа:", Bold16);
    lbl1->setGeometry(Left, NameTop, EditLeft - Left, EditHeight);
    edtPointName = new QLineEdit(this);
    edtPointName->setObjectName(QStringLiteral("edtPointName"));
    edtPointName->setFont(EditFont);
    edtPointName->setGeometry(EditLeft, NameTop, EditWidth, EditHeight);
    lbl2 = MakeLabel(this, "lbl2", "Пароль:", Bold16);
    lbl2->setGeometry(Left, PasswordTop, EditLeft - Left, EditHeight);
    edtPointPassword = new QLineEdit(this);
    edtPointPassword->setObjectName(QStringLiteral("edtPointPassword"));
    edtPointPassword->setFont(EditFont);
    edtPointPassword->setEchoMode(QLineEdit::Password);
    edtPointPassword->setGeometry(EditLeft, PasswordTop, EditWidth, EditHeight);
    lbl5 = MakeLabel(this, "lbl5", "Введите настройки и нажмите \"Далее\"", Bold16);
    lbl5->move(Left, HintTop);
    lbl5->adjustSize();
}

void TfmSetupWifiPoint::FormShow()
{
    ProcessMessages();
    TDriverDisconnect Disconnect;
    edtPointName->setText(
        UiText(ReadTableString(kkttables::CommunicationTable, kkttables::FirstRow, kkttables::PointNameField)));
    edtPointPassword->setText(
        UiText(ReadTableString(kkttables::CommunicationTable, kkttables::FirstRow, kkttables::PointPasswordField)));
}

void TfmSetupWifiPoint::Next()
{
    auto& C = Controller();
    C.WifiParams.PointName = StdText(edtPointName->text());
    C.WifiParams.PointPassword = StdText(edtPointPassword->text());
    ConfirmSettingsOrAbort();
    C.NextPageClass = PageClass<TfmWorkProgress>();
}
