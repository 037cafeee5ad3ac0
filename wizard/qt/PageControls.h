#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QFont>
#include <QLabel>
#include <QListWidget>

#include "flow/PageDesign.h"
#include "qt/UiText.h"

// Pieces the wizard pages share: controls made and placed after their design, labels and choice
// lists in the pages' look. Main thread.

// AWidget named after AControl and in its font; a control in the window font keeps the
// application's (which is that font), so that it follows the application's.
template <typename TWidget>
TWidget* Designed(TWidget* AWidget, const design::TControl& AControl)
{
    AWidget->setObjectName(QString::fromLatin1(AControl.Name));
    if (AControl.Font != design::WindowFont)
        AWidget->setFont(UiFont(AControl.Font));
    return AWidget;
}

// How large the widgets under a root need to be for their texts, found by their names: a widget's
// size hint, a text box's widest line.
class TWidgetMeasure : public design::ITextMeasure {
public:
    explicit TWidgetMeasure(const QWidget& ARoot) : FRoot(ARoot) {}
    design::TSize NaturalSize(const design::TControl& AControl) const override;

private:
    const QWidget& FRoot;
};

// Places the widgets under ARoot that ALayout names, its boxes taken in ARoot's coordinates (a
// panel before what lies on it); a control without a widget of its name is left out.
void PlaceWidgets(QWidget& ARoot, const design::TLayout& ALayout);

// AText broken into lines at blanks so that each fits AWidth pixels in AFont; for controls that
// cannot wrap by themselves (radio buttons). Replacing each line break by a blank gives AText.
QString WrapToWidth(const QString& AText, const QFont& AFont, int AWidth);

QLabel* MakeLabel(QWidget* AParent, const char* AName, const std::string& AText, const QFont& AFont);
QLabel* MakeLabel(QWidget* AParent, const design::TControl& AControl, const std::string& AText);

// A button's width: ADesignWidth, or more when its text with the style's padding needs more.
int FitWidth(const class QPushButton& AButton, int ADesignWidth);

// A read-only text box without frame or margin, so that its text starts where a label's would.
class QPlainTextEdit* MakeMemo(QWidget* AParent, const char* AName, const QFont& AFont);
class QPlainTextEdit* MakeMemo(QWidget* AParent, const design::TControl& AControl);

// A one-choice list in the choice lists' design: no border, the window's face as background; each
// row carries an integer.
class TChoiceList : public QListWidget {
public:
    TChoiceList(QWidget* AParent, const design::TControl& AControl);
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
