#pragma once

#include <string>

#include <QFont>
#include <QLabel>
#include <QListWidget>

// Pieces the wizard pages share: labels and choice lists in the pages' look, the confirmation
// question, and the driver's Disconnect at the end of a page's use of the register. Main thread.

// Asked before the settings are applied; Cancel cancels the move silently.
inline constexpr const char* ConfirmSettingsText = "Выбранные настройки будут применены к ККТ. \r\nПродолжить?";

// Asks ConfirmSettingsText through the controller and aborts silently on Cancel.
void ConfirmSettingsOrAbort();

// AText broken into lines at blanks so that each fits AWidth pixels in AFont; for controls that
// cannot wrap by themselves (radio buttons). Replacing each line break by a blank gives AText.
QString WrapToWidth(const QString& AText, const QFont& AFont, int AWidth);

QLabel* MakeLabel(QWidget* AParent, const char* AName, const std::string& AText, const QFont& AFont);

// A one-choice list: rows 30 px high, no border, the window's face as background, Arial 16 px
// bold; each row carries an integer.
class TChoiceList : public QListWidget {
public:
    TChoiceList(QWidget* AParent, const char* AName);
    void AddChoice(const std::string& AText, int AValue);
    // Selects the row carrying AValue, or the first row when none does.
    void SelectValue(int AValue);
    // The selected row's value; false when no row is selected.
    bool SelectedValue(int& AValue) const;
};

// Calls the shared driver's Disconnect when it goes, also when the use raised.
class TDriverDisconnect {
public:
    TDriverDisconnect() = default;
    ~TDriverDisconnect();
    TDriverDisconnect(const TDriverDisconnect&) = delete;
    TDriverDisconnect& operator=(const TDriverDisconnect&) = delete;
};
