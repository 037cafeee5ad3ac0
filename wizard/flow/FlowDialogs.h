#pragma once

#include <string>

#include "flow/Box.h"

class TAdapterDialogPresenter;

// The modal boxes the flow asks a front end for: a described box (flow/Box.h) and the adapter
// dialog. Each front end shows them with its own toolkit; tests answer them and record the
// descriptions. Called on the flow's thread.
class IFlowDialogs {
public:
    virtual ~IFlowDialogs() = default;

    // Shows ABox until it is answered; closing it gives ClosingAnswer(ABox).
    virtual TBoxAnswer ShowBox(const TBox& ABox) = 0;
    // Shows the adapter dialog over APresenter until the engineer closes it; true for "apply".
    virtual bool RunAdapterDialog(TAdapterDialogPresenter& APresenter) = 0;

    // The wizard's boxes (flow/Box.h says what each looks like).
    // True for OK.
    bool Query(const std::string& AMessage) { return Accepts(ShowBox(QueryBox(AMessage))); }
    // True for Yes.
    bool ConfirmExit() { return Accepts(ShowBox(ExitQuestionBox())); }
    void ShowError(const std::string& AMessage) { ShowBox(ErrorBox(AMessage)); }
    void ShowMessage(const std::string& AMessage) { ShowBox(NoticeBox(AMessage)); }
    void ShowWarning(const std::string& ACaption, const std::string& AMessage)
    {
        ShowBox(WarningBox(ACaption, AMessage));
    }
};
