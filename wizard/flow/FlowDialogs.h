#pragma once

#include <string>

class TAdapterDialogPresenter;

// The modal boxes the flow asks a front end for: questions, messages, the error box and the adapter
// dialog. Each front end shows its own; tests answer them. Called on the flow's thread.
class IFlowDialogs {
public:
    virtual ~IFlowDialogs() = default;

    // Titled "Внимание!", information icon, OK and Cancel with Cancel the default; true for OK.
    virtual bool Query(const std::string& AMessage) = 0;
    // "Выйти из приложения?" without an icon, Yes and No; true for Yes.
    virtual bool ConfirmExit() = 0;
    // The application's standard error box.
    virtual void ShowError(const std::string& AMessage) = 0;
    // A plain message box (no icon, OK).
    virtual void ShowMessage(const std::string& AMessage) = 0;
    // A warning box with its own caption (warning icon, OK).
    virtual void ShowWarning(const std::string& ACaption, const std::string& AMessage) = 0;
    // Shows the adapter dialog over APresenter until the engineer closes it; true for "apply".
    virtual bool RunAdapterDialog(TAdapterDialogPresenter& APresenter) = 0;
};
