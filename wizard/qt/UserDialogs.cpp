#include "qt/UserDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

#include "core/Abort.h"

namespace {

class TMessageBoxDialogs final : public IUserDialogs {
public:
    bool Query(QWidget* AParent, const std::string& AMessage) override
    {
        QMessageBox Box(QMessageBox::Information, QString::fromUtf8("Внимание!"), ToQtText(AMessage),
                        QMessageBox::NoButton, AParent);
        auto* Ok = Box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        auto* Cancel = Box.addButton(QString::fromUtf8("Отмена"), QMessageBox::RejectRole);
        Box.setDefaultButton(Cancel);
        Box.setEscapeButton(Cancel);
        Box.exec();
        return Box.clickedButton() == Ok;
    }

    bool ConfirmExit(QWidget* AParent) override
    {
        QMessageBox Box(QMessageBox::NoIcon, QString::fromUtf8(ApplicationTitle), QString::fromUtf8(ExitQuestionText),
                        QMessageBox::NoButton, AParent);
        auto* Yes = Box.addButton(QString::fromUtf8("Да"), QMessageBox::YesRole);
        auto* No = Box.addButton(QString::fromUtf8("Нет"), QMessageBox::NoRole);
        Box.setDefaultButton(Yes);
        Box.setEscapeButton(No);
        Box.exec();
        return Box.clickedButton() == Yes;
    }

    void ShowError(QWidget* AParent, const std::string& AMessage) override
    {
        QMessageBox Box(QMessageBox::Critical, QString::fromUtf8(ApplicationTitle), ToQtText(AMessage), QMessageBox::Ok,
                        AParent);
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
    QMessageBox Box(QMessageBox::NoIcon, QString::fromUtf8(ApplicationTitle), BoxText(AMessage), QMessageBox::Ok,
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

void ShowApplicationError(const std::string& AMessage)
{
    UserDialogs().ShowError(QApplication::activeWindow(), AMessage);
}

bool RunGuarded(const std::function<void()>& AAction)
{
    try {
        AAction();
        return true;
    } catch (const EAbort&) {
        // The user declined or nothing was chosen: the move ends without a word.
    } catch (const std::exception& E) {
        ShowApplicationError(E.what());
    }
    return false;
}
