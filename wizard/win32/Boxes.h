#pragma once

#include <string>

#include <windows.h>

class TAdapterDialogPresenter;

// The boxes the wizard shows on Windows, each modal to AOwner. The product's are TMessageBoxes
// (MessageBoxW); a test may put a recorder in their place, or let the real boxes show and answer
// them from outside (they are #32770 dialogs owned by the main window). The adapter dialog is a
// window of our own (TAdapterDialog), run through here so that it can be observed too.
// User interface thread.
class IWin32Boxes {
public:
    virtual ~IWin32Boxes() = default;

    // Titled "Внимание!", information icon, OK and Cancel with Cancel the default; true for OK.
    virtual bool Query(HWND AOwner, const std::string& AMessage) = 0;
    // "Выйти из приложения?" without an icon, Yes and No; true for Yes.
    virtual bool ConfirmExit(HWND AOwner) = 0;
    // The application's standard error box (error icon, OK).
    virtual void ShowError(HWND AOwner, const std::string& AMessage) = 0;
    // A plain message box (no icon, OK).
    virtual void ShowMessage(HWND AOwner, const std::string& AMessage) = 0;
    // A warning box with its own caption (warning icon, OK).
    virtual void ShowWarning(HWND AOwner, const std::string& ACaption, const std::string& AMessage) = 0;
    // Runs the adapter dialog over APresenter until it is closed; true for "apply".
    virtual bool RunAdapterDialog(HWND AOwner, TAdapterDialogPresenter& APresenter) = 0;
};

// The real boxes: MessageBoxW, and the adapter dialog window.
class TMessageBoxes : public IWin32Boxes {
public:
    bool Query(HWND AOwner, const std::string& AMessage) override;
    bool ConfirmExit(HWND AOwner) override;
    void ShowError(HWND AOwner, const std::string& AMessage) override;
    void ShowMessage(HWND AOwner, const std::string& AMessage) override;
    void ShowWarning(HWND AOwner, const std::string& ACaption, const std::string& AMessage) override;
    bool RunAdapterDialog(HWND AOwner, TAdapterDialogPresenter& APresenter) override;
};
