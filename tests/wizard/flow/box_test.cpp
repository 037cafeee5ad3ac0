// The box contract: what each of the wizard's boxes looks like, which button is the default and
// which answers a closed box, and what the flow's questions make of the answers.
#include <gtest/gtest.h>

#include <string>

#include "RecordingDialogs.h"
#include "flow/Texts.h"

namespace {

using enum TBoxIcon;
using enum TBoxButtons;
using enum TBoxAnswer;

// Each case pairs what a box factory builds with the whole box it must equal, compared through
// TBox's equality. The fields are title, message, icon, button set and a last answer. Three of the
// five boxes share one title, while WarningBox takes its title from the caller.
TEST(Box, EachBoxOfTheWizardAsDescribed)
{
    // The message holds a CRLF break, so every factory is also checked to pass a two-line text
    // through unchanged.
    const std::string Message = "Строка 1\r\nСтрока 2";
    struct TCase {
        const char* Name;
        TBox Made;
        TBox Expected;
    };
    const TCase Cases[] = {
        {"question", QueryBox(Message), {"Внимание!", Message, biInformation, bbOkCancel, bnCancel}},
        {"exit question", ExitQuestionBox(), {"orvane", "Выйти из приложения?", biNone, bbYesNo, bnYes}},
        {"error", ErrorBox(Message), {"orvane", Message, biError, bbOk, bnOk}},
        {"notice", NoticeBox(Message), {"orvane", Message, biNone, bbOk, bnOk}},
        {"warning", WarningBox("Свой заголовок", Message), {"Свой заголовок", Message, biWarning, bbOk, bnOk}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(Case.Made, Case.Expected);
    }
}

// The answer for closing a box is not the box's last field. The exit question is built with bnYes,
// yet closing it gives bnNo. Only the bnOk-only error box closes as an accepting answer.
TEST(Box, ClosingABoxDeclinesAndOnlyOkAndYesGoOn)
{
    EXPECT_EQ(ClosingAnswer(QueryBox("?")), bnCancel);
    EXPECT_EQ(ClosingAnswer(ExitQuestionBox()), bnNo);
    EXPECT_EQ(ClosingAnswer(ErrorBox("!")), bnOk);
    EXPECT_TRUE(Accepts(bnOk));
    EXPECT_TRUE(Accepts(bnYes));
    EXPECT_FALSE(Accepts(bnCancel));
    EXPECT_FALSE(Accepts(bnNo));
    EXPECT_STREQ(ButtonText(bnCancel), "Отмена");
    EXPECT_STREQ(ButtonText(bnYes), "Да");
}

// Answers are consumed in call order: the first by Query, the second by ConfirmExit. With an empty
// queue, TRecordingDialogs falls back to ClosingAnswer, so the questions decline (cancel and no)
// and the warning gets ok.
TEST(Box, QuestionsShowTheirBoxAndTakeItsAnswer)
{
    struct TCase {
        const char* Name;
        std::deque<TBoxAnswer> Answers;
        bool Query;
        bool Exit;
    };
    const TCase Cases[] = {
        {"both go on", {bnOk, bnYes}, true, true},
        {"both declined", {bnCancel, bnNo}, false, false},
        {"both closed", {}, false, false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TRecordingDialogs Dialogs;
        Dialogs.Answers = Case.Answers;
        // The questions are called through IFlowDialogs, as the flow calls them, so the test
        // covers how they turn ShowBox answers into yes or no.
        IFlowDialogs& Flow = Dialogs;
        EXPECT_EQ(Flow.Query(texts::ConfirmSettings), Case.Query);
        EXPECT_EQ(Flow.ConfirmExit(), Case.Exit);
        Flow.ShowWarning(texts::AttentionTitle, texts::SeveralAdapters);
        // The recorded boxes prove each question built its box with the same factory that box test
        // checks, in the order of the calls.
        EXPECT_EQ(Dialogs.Boxes, (std::vector<TBox>{QueryBox(texts::ConfirmSettings), ExitQuestionBox(),
                                                    WarningBox(texts::AttentionTitle, texts::SeveralAdapters)}));
    }
}

} // namespace
