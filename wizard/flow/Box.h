#pragma once

#include <cstdint>
#include <string>

// A modal box of the wizard described without a toolkit: title, text, icon, buttons and the
// default button. The wizard's boxes are made here and nowhere else; each front end shows a
// description with one function of its own, and test doubles record descriptions. Plain values;
// any thread.

enum class TBoxIcon : std::uint8_t { biNone, biInformation, biWarning, biError };

// The buttons, in the order they stand.
enum class TBoxButtons : std::uint8_t { bbOk, bbOkCancel, bbYesNo };

// The button that answered a box.
enum class TBoxAnswer : std::uint8_t { bnOk, bnCancel, bnYes, bnNo };

struct TBox {
    std::string Title;
    // May hold line breaks as "\r\n".
    std::string Text;
    TBoxIcon Icon = TBoxIcon::biNone;
    TBoxButtons Buttons = TBoxButtons::bbOk;
    // The button Enter presses; one of Buttons.
    TBoxAnswer Default = TBoxAnswer::bnOk;

    bool operator==(const TBox&) const = default;
};

// The settings confirmation and other questions: "Внимание!", information icon, OK and Cancel
// with Cancel the default.
TBox QueryBox(const std::string& AMessage);
// "Выйти из приложения?" under the application's title, no icon, Yes and No with Yes the default.
TBox ExitQuestionBox();
// The application's standard error box: its title, error icon, OK.
TBox ErrorBox(const std::string& AMessage);
// A plain message under the application's title: no icon, OK.
TBox NoticeBox(const std::string& AMessage);
// A warning with its own title: warning icon, OK.
TBox WarningBox(const std::string& ATitle, const std::string& AMessage);

// Whether AAnswer goes on (OK, Yes) rather than declines (Cancel, No).
bool Accepts(TBoxAnswer AAnswer);
// What closing ABox's window (or Escape) answers: the declining button, OK where it is alone.
TBoxAnswer ClosingAnswer(const TBox& ABox);
// The text of the button that gives AAnswer ("OK", "Отмена", "Да", "Нет"), where a toolkit does
// not label its own.
const char* ButtonText(TBoxAnswer AAnswer);
