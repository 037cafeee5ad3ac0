#pragma once

#include <string>

#include <windows.h>

#include "flow/Box.h"

class TAdapterDialogPresenter;

// The boxes the wizard shows on Windows, each modal to AOwner. The product's are TMessageBoxes
// (MessageBoxW, from the box's description); a test may put a recorder in their place, or let the real boxes show and answer
// them from outside (they are #32770 dialogs owned by the main window). The adapter dialog is a
// window of our own (TAdapterDialog), run through here so that it can be observed too.
// User interface thread.
class IWin32Boxes {
public:
    virtual ~IWin32Boxes() = default;

    // Shows ABox modal to AOwner until it is answered; closing it gives ClosingAnswer(ABox).
    virtual TBoxAnswer ShowBox(HWND AOwner, const TBox& ABox) = 0;
    // Runs the adapter dialog over APresenter until it is closed; true for "apply".
    virtual bool RunAdapterDialog(HWND AOwner, TAdapterDialogPresenter& APresenter) = 0;
};

// The real boxes: MessageBoxW, and the adapter dialog window.
class TMessageBoxes : public IWin32Boxes {
public:
    TBoxAnswer ShowBox(HWND AOwner, const TBox& ABox) override;
    bool RunAdapterDialog(HWND AOwner, TAdapterDialogPresenter& APresenter) override;
};
