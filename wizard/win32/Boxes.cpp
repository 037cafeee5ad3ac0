#include "win32/Boxes.h"

#include "flow/Texts.h"
#include "platform/WideText_win32.h"
#include "win32/AdapterDialog.h"

namespace {

int ShowBox(HWND AOwner, const std::string& ACaption, const std::string& AMessage, UINT AType)
{
    return MessageBoxW(AOwner, platform::Utf8ToWide(AMessage).c_str(), platform::Utf8ToWide(ACaption).c_str(),
                       AType | MB_APPLMODAL);
}

} // namespace

bool TMessageBoxes::Query(HWND AOwner, const std::string& AMessage)
{
    return ShowBox(AOwner, texts::AttentionTitle, AMessage, MB_OKCANCEL | MB_ICONINFORMATION | MB_DEFBUTTON2) == IDOK;
}

bool TMessageBoxes::ConfirmExit(HWND AOwner)
{
    return ShowBox(AOwner, texts::ApplicationTitle, texts::ExitQuestion, MB_YESNO | MB_DEFBUTTON1) == IDYES;
}

void TMessageBoxes::ShowError(HWND AOwner, const std::string& AMessage)
{
    ShowBox(AOwner, texts::ApplicationTitle, AMessage, MB_OK | MB_ICONERROR);
}

void TMessageBoxes::ShowMessage(HWND AOwner, const std::string& AMessage)
{
    ShowBox(AOwner, texts::ApplicationTitle, AMessage, MB_OK);
}

void TMessageBoxes::ShowWarning(HWND AOwner, const std::string& ACaption, const std::string& AMessage)
{
    ShowBox(AOwner, ACaption, AMessage, MB_OK | MB_ICONWARNING);
}

bool TMessageBoxes::RunAdapterDialog(HWND AOwner, TAdapterDialogPresenter& APresenter)
{
    TAdapterDialog dialog(APresenter);
    return dialog.Run(AOwner);
}
