#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QFont>
#include <QLabel>
#include <QListWidget>

// Pieces the wizard pages share: labels and choice lists in the pages' look. Main thread.

// AText broken into lines at blanks so that each fits AWidth pixels in AFont; for controls that
// cannot wrap by themselves (radio buttons). Replacing each line break by a blank gives AText.
QString WrapToWidth(const QString& AText, const QFont& AFont, int AWidth);

QLabel* MakeLabel(QWidget* AParent, const char* AName, const std::string& AText, const QFont& AFont);

// A button's width: ADesignWidth, or more when its text with the style's padding needs more.
int FitWidth(const class QPushButton& AButton, int ADesignWidth);

// A read-only text box without frame or margin, so that its text starts where a label's would.
class QPlainTextEdit* MakeMemo(QWidget* AParent, const char* AName, const QFont& AFont);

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
    // The rows as ATexts and AValues give them, unless the list holds them already.
    void SetChoices(const std::vector<std::pair<std::string, int>>& AChoices);
    // Selects the row carrying AValue; none for nothing.
    void SelectOnly(std::optional<int> AValue);
};
