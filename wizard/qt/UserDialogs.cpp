#include "qt/UserDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

#include "flow/Texts.h"
#include "qt/fmuAdapterParamsDlg.h"

namespace {

class TMessageBoxDialogs final : public IUserDialogs {
public:
    bool Query(QWidget* AParent, const std::string& AMessage) override
    {
        QMessageBox Box(QMessageBox::Information, QString::fromUtf8(texts::AttentionTitle), ToQtText(AMessage),
                        QMessageBox::NoButton, AParent);
        auto* Ok = Box.addButton(QString::fromUtf8(texts::OkButton), QMessageBox::AcceptRole);
        auto* Cancel = Box.addButton(QString::fromUtf8(texts::CancelButton), QMessageBox::RejectRole);
        Box.setDefaultButton(Cancel);
        Box.setEscapeButton(Cancel);
        Box.exec();
        return Box.clickedButton() == Ok;
    }

    bool ConfirmExit(QWidget* AParent) override
    {
        QMessageBox Box(QMessageBox::NoIcon, QString::fromUtf8(texts::ApplicationTitle),
                        QString::fromUtf8(texts::ExitQuestion), QMessageBox::NoButton, AParent);
        auto* Yes = Box.addButton(QString::fromUtf8(texts::YesButton), QMessageBox::YesRole);
        auto* No = Box.addButton(QString::fromUtf8(texts::NoButton), QMessageBox::NoRole);
        Box.setDefaultButton(Yes);
        Box.setEscapeButton(No);
        Box.exec();
        return Box.clickedButton() == Yes;
    }

    void ShowError(QWidget* AParent, const std::string& AMessage) override
    {
        QMessageBox Box(QMessageBox::Critical, QString::fromUtf8(texts::ApplicationTitle), ToQtText(AMessage),
                        QMessageBox::Ok, AParent);
        Box.exec();
    }

    int ExecModal(QDialog& ADialog) override { return ADialog.exec(); }

private:
    static QString ToQtText(const std::string& AText)
    {
        return QString::fromUtf8(AText).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
};

IUserDialogs* GDialogs = nullptr;

QString BoxText(const std::string& AText)
{
    return QString::fromUtf8(AText).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

void IUserDialogs::ShowMessage(QWidget* AParent, const std::string& AMessage)
{
    QMessageBox Box(QMessageBox::NoIcon, QString::fromUtf8(texts::ApplicationTitle), BoxText(AMessage), QMessageBox::Ok,
                    AParent);
    Box.exec();
}

void IUserDialogs::ShowWarning(QWidget* AParent, const std::string& ACaption, const std::string& AMessage)
{
    QMessageBox Box(QMessageBox::Warning, QString::fromUtf8(ACaption), BoxText(AMessage), QMessageBox::Ok, AParent);
    Box.exec();
}

IUserDialogs& UserDialogs()
{
    static TMessageBoxDialogs Real;
    return GDialogs ? *GDialogs : Real;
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
    TfmAdapterParamsDlg Dialog(APresenter, FParent);
    // Closing the window counts as Cancel.
    return UserDialogs().ExecModal(Dialog) == AdapterDialogApply;
}
