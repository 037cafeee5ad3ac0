#include "qt/PageControls.h"

#include <QFontMetrics>

#include "qt/UiText.h"

namespace {

constexpr int ChoiceRowHeight = 30;
constexpr int ChoiceFontSize = 16;

} // namespace

QString WrapToWidth(const QString& AText, const QFont& AFont, int AWidth)
{
    const QFontMetrics Metrics(AFont);
    QString Result;
    qsizetype LineStart = 0;
    qsizetype LastBlank = -1;
    for (qsizetype I = 0; I < AText.size(); ++I) {
        if (AText[I] == u' ')
            LastBlank = I;
        const bool TooWide = Metrics.horizontalAdvance(AText.mid(LineStart, I - LineStart + 1)) > AWidth;
        if (TooWide && LastBlank > LineStart) {
            Result += AText.mid(LineStart, LastBlank - LineStart) + u'\n';
            LineStart = LastBlank + 1;
        }
    }
    return Result + AText.mid(LineStart);
}

QLabel* MakeLabel(QWidget* AParent, const char* AName, const std::string& AText, const QFont& AFont)
{
    auto* Label = new QLabel(UiText(AText), AParent);
    Label->setObjectName(QString::fromLatin1(AName));
    Label->setFont(AFont);
    return Label;
}

TChoiceList::TChoiceList(QWidget* AParent, const char* AName) : QListWidget(AParent)
{
    setObjectName(QString::fromLatin1(AName));
    setFont(UiFont("Arial", ChoiceFontSize, true));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    QPalette Face = palette();
    Face.setColor(QPalette::Base, Face.color(QPalette::Window));
    setPalette(Face);
}

void TChoiceList::AddChoice(const std::string& AText, int AValue)
{
    auto* Item = new QListWidgetItem(UiText(AText), this);
    Item->setData(Qt::UserRole, AValue);
    Item->setSizeHint(QSize(0, ChoiceRowHeight));
}

void TChoiceList::SelectValue(int AValue)
{
    for (int I = 0; I < count(); ++I)
        if (item(I)->data(Qt::UserRole).toInt() == AValue) {
            setCurrentRow(I);
            return;
        }
    if (count() > 0)
        setCurrentRow(0);
}

bool TChoiceList::SelectedValue(int& AValue) const
{
    const auto Selected = selectedItems();
    if (Selected.isEmpty())
        return false;
    AValue = Selected.front()->data(Qt::UserRole).toInt();
    return true;
}

void TChoiceList::SetChoices(const std::vector<std::pair<std::string, int>>& AChoices)
{
    bool Same = count() == static_cast<int>(AChoices.size());
    for (int I = 0; Same && I < count(); ++I)
        Same = item(I)->data(Qt::UserRole).toInt() == AChoices[static_cast<std::size_t>(I)].second &&
               item(I)->text() == UiText(AChoices[static_cast<std::size_t>(I)].first);
    if (Same)
        return;
    clear();
    for (const auto& [Text, Value] : AChoices)
        AddChoice(Text, Value);
}

void TChoiceList::SelectOnly(std::optional<int> AValue)
{
    for (int I = 0; AValue && I < count(); ++I)
        if (item(I)->data(Qt::UserRole).toInt() == *AValue) {
            if (currentRow() != I || !item(I)->isSelected())
                setCurrentRow(I);
            return;
        }
    clearSelection();
}
