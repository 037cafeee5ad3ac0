#include "qt/UserDialogs.h"

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

#include "flow/Texts.h"
#include "qt/fmuAdapterParamsDlg.h"

namespace {

IUserDialogs* GDialogs = nullptr;

QString BoxText(const std::string& AText)
{
    return QString::fromUtf8(AText).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

bool TMessageBoxDialogs::Query(QWidget* AParent, const std::string& AMessage)
{
    QMessageBox box(QMessageBox::Information, QString::fromUtf8(texts::AttentionTitle), BoxText(AMessage),
                    QMessageBox::NoButton, AParent);
    auto* ok = box.addButton(QString::fromUtf8(texts::OkButton), QMessageBox::AcceptRole);
    auto* cancel = box.addButton(QString::fromUtf8(texts::CancelButton), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    RunBox(box);
    return box.clickedButton() == ok;
}

bool TMessageBoxDialogs::ConfirmExit(QWidget* AParent)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(texts::ApplicationTitle),
                    QString::fromUtf8(texts::ExitQuestion), QMessageBox::NoButton, AParent);
    auto* yes = box.addButton(QString::fromUtf8(texts::YesButton), QMessageBox::YesRole);
    auto* no = box.addButton(QString::fromUtf8(texts::NoButton), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    RunBox(box);
    return box.clickedButton() == yes;
}

void TMessageBoxDialogs::ShowError(QWidget* AParent, const std::string& AMessage)
{
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(texts::ApplicationTitle), BoxText(AMessage),
                    QMessageBox::Ok, AParent);
    RunBox(box);
}

int TMessageBoxDialogs::ExecModal(QDialog& ADialog)
{
    return ADialog.exec();
}

void TMessageBoxDialogs::ShowMessage(QWidget* AParent, const std::string& AMessage)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(texts::ApplicationTitle), BoxText(AMessage), QMessageBox::Ok,
                    AParent);
    RunBox(box);
}

void TMessageBoxDialogs::ShowWarning(QWidget* AParent, const std::string& ACaption, const std::string& AMessage)
{
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(ACaption), BoxText(AMessage), QMessageBox::Ok, AParent);
    RunBox(box);
}

void TMessageBoxDialogs::RunBox(QMessageBox& ABox)
{
    ABox.exec();
}

IUserDialogs& UserDialogs()
{
    static TMessageBoxDialogs real;
    return GDialogs ? *GDialogs : real;
}

void SetUserDialogs(IUserDialogs* ADialogs)
{
    GDialogs = ADialogs;
}

bool TQtFlowDialogs::Query(const std::string& AMessage)
{
    return UserDialogs().Query(FParent, AMessage);
}

bool TQtFlowDialogs::ConfirmExit()
{
    return UserDialogs().ConfirmExit(FParent);
}

void TQtFlowDialogs::ShowError(const std::string& AMessage)
{
    UserDialogs().ShowError(FParent, AMessage);
}

void TQtFlowDialogs::ShowMessage(const std::string& AMessage)
{
    UserDialogs().ShowMessage(FParent, AMessage);
}

void TQtFlowDialogs::ShowWarning(const std::string& ACaption, const std::string& AMessage)
{
    UserDialogs().ShowWarning(FParent, ACaption, AMessage);
}

bool TQtFlowDialogs::RunAdapterDialog(TAdapterDialogPresenter& APresenter)
{
    TfmAdapterParamsDlg dialog(APresenter, FParent);
    // Closing the window counts as Cancel.
    return UserDialogs().ExecModal(dialog) == AdapterDialogApply;
}
