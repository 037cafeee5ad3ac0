/*
 * Builds each TBox from fixed texts and sets its icon, buttons and default by kind. The answer
 * helpers map a box's buttons to its declining answer and an answer to its label.
 */
#include "flow/Box.h"

#include "flow/Texts.h"

using enum TBoxIcon;
using enum TBoxButtons;
using enum TBoxAnswer;

TBox QueryBox(const std::string& AMessage)
{
    return {texts::AttentionTitle, AMessage, biInformation, bbOkCancel, bnCancel};
}

TBox ExitQuestionBox()
{
    return {texts::ApplicationTitle, texts::ExitQuestion, biNone, bbYesNo, bnYes};
}

TBox ErrorBox(const std::string& AMessage)
{
    return {texts::ApplicationTitle, AMessage, biError, bbOk, bnOk};
}

TBox NoticeBox(const std::string& AMessage)
{
    return {texts::ApplicationTitle, AMessage, biNone, bbOk, bnOk};
}

TBox WarningBox(const std::string& ATitle, const std::string& AMessage)
{
    return {ATitle, AMessage, biWarning, bbOk, bnOk};
}

bool Accepts(TBoxAnswer AAnswer)
{
    return AAnswer == bnOk || AAnswer == bnYes;
}

TBoxAnswer ClosingAnswer(const TBox& ABox)
{
    // OK-only boxes close as OK; others close on their declining button, e.g. the Yes/No exit
    // question closes as No.
    switch (ABox.Buttons) {
    case bbOk:
        return bnOk;
    case bbOkCancel:
        return bnCancel;
    case bbYesNo:
        return bnNo;
    }
    // Reached only with a value outside the enum.
    return bnCancel;
}

const char* ButtonText(TBoxAnswer AAnswer)
{
    switch (AAnswer) {
    case bnOk:
        return texts::OkButton;
    case bnCancel:
        return texts::CancelButton;
    case bnYes:
        return texts::YesButton;
    case bnNo:
        return texts::NoButton;
    }
    return texts::OkButton;
}
