#include "qt/fmuSetupWifiPoint.h"

#include <QLabel>
#include <QLineEdit>

#include "flow/Texts.h"
#include "qt/PageControls.h"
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

TfmSetupWifiPoint::TfmSetupWifiPoint(TWifiPointPresenter& APresenter)
    : TParamPage(TStep::stSetupWifiPoint, QSize(PageWidth, PageHeight)), FPresenter(APresenter)
{
    const QFont bold16 = UiFont("Arial", 16, true);
    const QFont editFont = UiFont("Tahoma", 15, true);
    lbl1 = MakeLabel(this, "lbl1", texts::PointNameLabel, bold16);
    lbl1->setGeometry(Left, NameTop, EditLeft - Left, EditHeight);
    edtPointName = new QLineEdit(this);
    edtPointName->setObjectName(QStringLiteral("edtPointName"));
    edtPointName->setFont(editFont);
    edtPointName->setGeometry(EditLeft, NameTop, EditWidth, EditHeight);
    lbl2 = MakeLabel(this, "lbl2", texts::PointPasswordLabel, bold16);
    lbl2->setGeometry(Left, PasswordTop, EditLeft - Left, EditHeight);
    edtPointPassword = new QLineEdit(this);
    edtPointPassword->setObjectName(QStringLiteral("edtPointPassword"));
    edtPointPassword->setFont(editFont);
    edtPointPassword->setEchoMode(QLineEdit::Password);
    edtPointPassword->setGeometry(EditLeft, PasswordTop, EditWidth, EditHeight);
    lbl5 = MakeLabel(this, "lbl5", texts::EnterSettingsHint, bold16);
    lbl5->move(Left, HintTop);
    lbl5->adjustSize();
    connect(edtPointName, &QLineEdit::textChanged, this, [this](const QString& AText) {
        if (TakesInput())
            FPresenter.SetName(StdText(AText));
    });
    connect(edtPointPassword, &QLineEdit::textChanged, this, [this](const QString& AText) {
        if (TakesInput())
            FPresenter.SetPassword(StdText(AText));
    });
}

void TfmSetupWifiPoint::Render()
{
    Rendering([this] {
        const auto& view = FPresenter.View();
        if (StdText(edtPointName->text()) != view.Name)
            edtPointName->setText(UiText(view.Name));
        if (StdText(edtPointPassword->text()) != view.Password)
            edtPointPassword->setText(UiText(view.Password));
    });
}
