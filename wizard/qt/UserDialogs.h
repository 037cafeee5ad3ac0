#pragma once

#include <string>

#include "flow/FlowDialogs.h"

class QDialog;
class QMessageBox;
class QWidget;

// Every modal question, message box and modal dialog of the wizard goes through IUserDialogs, so
// that tests can answer them; the real one shows Qt message boxes. Main (user interface) thread.
class IUserDialogs {
public:
    virtual ~IUserDialogs() = default;

    // Titled "Внимание!", information icon, OK and Cancel with Cancel the default; true for OK.
    virtual bool Query(QWidget* AParent, const std::string& AMessage) = 0;
    // "Выйти из приложения?" without an icon, Yes and No; true for Yes.
    virtual bool ConfirmExit(QWidget* AParent) = 0;
    // The application's standard error box.
    virtual void ShowError(QWidget* AParent, const std::string& AMessage) = 0;
    // Runs a modal dialog and returns its result code.
    virtual int ExecModal(QDialog& ADialog) = 0;
    // A plain message box (no icon, OK).
    virtual void ShowMessage(QWidget* AParent, const std::string& AMessage) = 0;
    // A warning message box with its own caption (warning icon, OK).
    virtual void ShowWarning(QWidget* AParent, const std::string& ACaption, const std::string& AMessage) = 0;
};

// The wizard's own boxes: each is built here and then run until it is answered. The real dialogs
// run them modally; a tool that pictures them runs the very same boxes in its own way.
class TMessageBoxDialogs : public IUserDialogs {
public:
    bool Query(QWidget* AParent, const std::string& AMessage) override;
    bool ConfirmExit(QWidget* AParent) override;
    void ShowError(QWidget* AParent, const std::string& AMessage) override;
    int ExecModal(QDialog& ADialog) override;
    void ShowMessage(QWidget* AParent, const std::string& AMessage) override;
    void ShowWarning(QWidget* AParent, const std::string& ACaption, const std::string& AMessage) override;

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

    bool Query(const std::string& AMessage) override;
    bool ConfirmExit() override;
    void ShowError(const std::string& AMessage) override;
    void ShowMessage(const std::string& AMessage) override;
    void ShowWarning(const std::string& ACaption, const std::string& AMessage) override;
    bool RunAdapterDialog(TAdapterDialogPresenter& APresenter) override;

private:
    QWidget* FParent;
};
