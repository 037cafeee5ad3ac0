/*
 * Shows the wizard's message boxes with MessageBoxW, and runs the adapter dialog. A TBox's
 * buttons, default button and icon are turned into MessageBoxW style flags. The returned id is
 * turned back into a TBoxAnswer, and any id outside the four known ones falls back to
 * ClosingAnswer.
 */
#include "win32/Boxes.h"

#include "platform/WideText_win32.h"
#include "win32/AdapterDialog.h"

namespace {

using enum TBoxAnswer;

// biNone, and any value not listed, gives no icon flag.
UINT IconStyle(TBoxIcon AIcon)
{
    switch (AIcon) {
    case TBoxIcon::biNone:
        break;
    case TBoxIcon::biInformation:
        return MB_ICONINFORMATION;
    case TBoxIcon::biWarning:
        return MB_ICONWARNING;
    case TBoxIcon::biError:
        return MB_ICONERROR;
    }
    return 0;
}

// The buttons' style, and which of them (MB_DEFBUTTON1, 2) is ADefault.
UINT ButtonsStyle(TBoxButtons AButtons, TBoxAnswer ADefault)
{
    switch (AButtons) {
    case TBoxButtons::bbOk:
        break;
    case TBoxButtons::bbOkCancel:
        // For example, bbOkCancel with bnCancel as the default gives MB_OKCANCEL | MB_DEFBUTTON2.
        // Any other default falls back to the first button.
        return MB_OKCANCEL | (ADefault == bnCancel ? MB_DEFBUTTON2 : MB_DEFBUTTON1);
    case TBoxButtons::bbYesNo:
        return MB_YESNO | (ADefault == bnNo ? MB_DEFBUTTON2 : MB_DEFBUTTON1);
    }
    // bbOk gives MB_OK, so ADefault has no effect there.
    return MB_OK;
}

TBoxAnswer Answer(int AResult, const TBox& ABox)
{
    switch (AResult) {
    case IDOK:
        return bnOk;
    case IDCANCEL:
        return bnCancel;
    case IDYES:
        return bnYes;
    case IDNO:
        return bnNo;
    default:
        return ClosingAnswer(ABox);
    }
}

} // namespace

TBoxAnswer TMessageBoxes::ShowBox(HWND AOwner, const TBox& ABox)
{
    // MB_APPLMODAL makes the box modal to AOwner's thread.
    const UINT style = ButtonsStyle(ABox.Buttons, ABox.Default) | IconStyle(ABox.Icon) | MB_APPLMODAL;
    return Answer(
        MessageBoxW(AOwner, platform::Utf8ToWide(ABox.Text).c_str(), platform::Utf8ToWide(ABox.Title).c_str(), style),
        ABox);
}

bool TMessageBoxes::RunAdapterDialog(HWND AOwner, TAdapterDialogPresenter& APresenter)
{
    // The dialog lives on the stack for the length of the modal run and is destroyed once Run
    // returns.
    TAdapterDialog dialog(APresenter);
    return dialog.Run(AOwner);
}
