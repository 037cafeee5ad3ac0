/*
 * Routes every message box and modal dialog through UserDialogs(), which gives the object a test
 * installed with SetUserDialogs or else a function-static TMessageBoxDialogs. TMessageBoxDialogs
 * builds a QMessageBox from a TBox, runs it through the virtual RunBox and maps the clicked button
 * back to a TBoxAnswer. TQtFlowDialogs adapts this to the flow, supplying its parent window and
 * running the adapter dialog through ExecModal.
 */
#include "qt/UserDialogs.h"

#include <utility>
#include <vector>

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

#include "flow/Texts.h"
#include "qt/fmuAdapterParamsDlg.h"

namespace {

// Not owned; null selects the real dialogs.
IUserDialogs* GDialogs = nullptr;

QString BoxText(const std::string& AText)
{
    return QString::fromUtf8(AText).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QMessageBox::Icon BoxIcon(TBoxIcon AIcon)
{
    switch (AIcon) {
    case TBoxIcon::biNone:
        break;
    case TBoxIcon::biInformation:
        return QMessageBox::Information;
    case TBoxIcon::biWarning:
        return QMessageBox::Warning;
    case TBoxIcon::biError:
        return QMessageBox::Critical;
    }
    // biNone, and any value outside the enum, ends here with no icon.
    return QMessageBox::NoIcon;
}

// The buttons the box adds by their texts, in order, with the role each plays; none for a lone OK.
std::vector<std::pair<TBoxAnswer, QMessageBox::ButtonRole>> ButtonRoles(TBoxButtons AButtons)
{
    switch (AButtons) {
    case TBoxButtons::bbOk:
        return {};
    case TBoxButtons::bbOkCancel:
        return {{TBoxAnswer::bnOk, QMessageBox::AcceptRole}, {TBoxAnswer::bnCancel, QMessageBox::RejectRole}};
    case TBoxButtons::bbYesNo:
        return {{TBoxAnswer::bnYes, QMessageBox::YesRole}, {TBoxAnswer::bnNo, QMessageBox::NoRole}};
    }
    return {};
}

} // namespace

TBoxAnswer TMessageBoxDialogs::ShowBox(QWidget* AParent, const TBox& ABox)
{
    // A lone OK is the toolkit's own button, which the box makes its default and Escape's answer.
    const bool loneOk = ABox.Buttons == TBoxButtons::bbOk;
    QMessageBox box(BoxIcon(ABox.Icon), QString::fromUtf8(ABox.Title), BoxText(ABox.Text),
                    loneOk ? QMessageBox::Ok : QMessageBox::NoButton, AParent);
    // Each answer is paired with its button, so the button clicked can be mapped back to an answer
    // after the box closes.
    std::vector<std::pair<TBoxAnswer, QAbstractButton*>> buttons;
    if (loneOk)
        buttons.emplace_back(TBoxAnswer::bnOk, box.button(QMessageBox::Ok));
    for (const auto& [answer, role] : ButtonRoles(ABox.Buttons))
        buttons.emplace_back(answer, box.addButton(QString::fromUtf8(ButtonText(answer)), role));
    // A lone OK keeps the toolkit's own default and Escape handling; otherwise, for bbYesNo with
    // Default bnNo, No becomes the default button and Escape presses whichever button carries
    // ClosingAnswer(ABox).
    if (!loneOk)
        for (const auto& [answer, button] : buttons) {
            if (answer == ABox.Default)
                box.setDefaultButton(static_cast<QPushButton*>(button));
            if (answer == ClosingAnswer(ABox))
                box.setEscapeButton(button);
        }
    RunBox(box);
    for (const auto& [answer, button] : buttons)
        if (box.clickedButton() == button)
            return answer;
    // No button of the list was clicked, so the box was closed in some other way.
    return ClosingAnswer(ABox);
}

int TMessageBoxDialogs::ExecModal(QDialog& ADialog)
{
    return ADialog.exec();
}

void TMessageBoxDialogs::RunBox(QMessageBox& ABox)
{
    ABox.exec();
}

IUserDialogs& UserDialogs()
{
    // Built on first use; it serves whenever no test object is installed.
    static TMessageBoxDialogs real;
    return GDialogs ? *GDialogs : real;
}

void SetUserDialogs(IUserDialogs* ADialogs)
{
    GDialogs = ADialogs;
}

TBoxAnswer TQtFlowDialogs::ShowBox(const TBox& ABox)
{
    return UserDialogs().ShowBox(FParent, ABox);
}

bool TQtFlowDialogs::RunAdapterDialog(TAdapterDialogPresenter& APresenter)
{
    // The dialog lives on the stack only for the length of ExecModal.
    TfmAdapterParamsDlg dialog(APresenter, FParent);
    // Closing the window counts as Cancel.
    return UserDialogs().ExecModal(dialog) == AdapterDialogApply;
}
