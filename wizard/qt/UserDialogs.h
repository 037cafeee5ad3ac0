#pragma once

#include <string>

#include "flow/FlowDialogs.h"

class QDialog;
class QMessageBox;
class QWidget;

// Every modal box and modal dialog of the wizard goes through IUserDialogs, so that tests can
// answer them; the real one shows Qt message boxes. Main (user interface) thread.
class IUserDialogs {
public:
    virtual ~IUserDialogs() = default;

    // Shows ABox over AParent until it is answered; closing it gives ClosingAnswer(ABox).
    virtual TBoxAnswer ShowBox(QWidget* AParent, const TBox& ABox) = 0;
    // Runs a modal dialog and returns its result code.
    virtual int ExecModal(QDialog& ADialog) = 0;
};

// The wizard's own boxes: each is built here from its description and then run until it is
// answered. The real dialogs run them modally; a tool that pictures them runs the very same boxes
// in its own way.
class TMessageBoxDialogs : public IUserDialogs {
public:
    TBoxAnswer ShowBox(QWidget* AParent, const TBox& ABox) override;
    int ExecModal(QDialog& ADialog) override;

protected:
    // Shows ABox until a button of it is clicked (or it is closed).
    virtual void RunBox(QMessageBox& ABox);
};

// The process-wide dialogs: the real ones unless a test has put others in their place.
IUserDialogs& UserDialogs();
// nullptr restores the real ones; the caller keeps ownership.
void SetUserDialogs(IUserDialogs* ADialogs);

// The flow's boxes on Qt: each goes to UserDialogs() with AParent as the parent window; the adapter
// dialog is TfmAdapterParamsDlg over the dialog's presenter.
class TQtFlowDialogs final : public IFlowDialogs {
public:
    explicit TQtFlowDialogs(QWidget* AParent) : FParent(AParent) {}

    TBoxAnswer ShowBox(const TBox& ABox) override;
    bool RunAdapterDialog(TAdapterDialogPresenter& APresenter) override;

private:
    QWidget* FParent;
};
