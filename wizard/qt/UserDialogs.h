#pragma once

#include <functional>
#include <string>

class QDialog;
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
    virtual void ShowMessage(QWidget* AParent, const std::string& AMessage);
    // A warning message box with its own caption (warning icon, OK).
    virtual void ShowWarning(QWidget* AParent, const std::string& ACaption, const std::string& AMessage);
};

// The process-wide dialogs: the real ones unless a test has put others in their place.
IUserDialogs& UserDialogs();
// nullptr restores the real ones; the caller keeps ownership.
void SetUserDialogs(IUserDialogs* ADialogs);

// The exit question's text.
inline constexpr const char* ExitQuestionText = "Выйти из приложения?";
// The title of the application's own boxes.
inline constexpr const char* ApplicationTitle = "orvane";

// The application's standard error box.
void ShowApplicationError(const std::string& AMessage);

// Runs AAction and shows what it raises in the error box, except a silent abort, which shows
// nothing. True when AAction ran to its end. Window event handlers run their work through it, as
// exceptions must not leave a Qt event handler.
bool RunGuarded(const std::function<void()>& AAction);
