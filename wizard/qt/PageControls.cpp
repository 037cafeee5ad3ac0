#include "qt/PageControls.h"

#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

#include "qt/UiText.h"

namespace {

constexpr int ChoiceRowHeight = 30;
constexpr int ChoiceFontSize = 16;

} // namespace

QString WrapToWidth(const QString& AText, const QFont& AFont, int AWidth)
{
    const QFontMetrics metrics(AFont);
    QString result;
    qsizetype lineStart = 0;
    qsizetype lastBlank = -1;
    for (qsizetype i = 0; i < AText.size(); ++i) {
        if (AText[i] == u' ')
            lastBlank = i;
        const bool tooWide = metrics.horizontalAdvance(AText.mid(lineStart, i - lineStart + 1)) > AWidth;
        if (tooWide && lastBlank > lineStart) {
            result += AText.mid(lineStart, lastBlank - lineStart) + u'\n';
            lineStart = lastBlank + 1;
        }
    }
    return result + AText.mid(lineStart);
}

QLabel* MakeLabel(QWidget* AParent, const char* AName, const std::string& AText, const QFont& AFont)
{
    auto* label = new QLabel(UiText(AText), AParent);
    label->setObjectName(QString::fromLatin1(AName));
    label->setFont(AFont);
    return label;
}

int FitWidth(const QPushButton& AButton, int ADesignWidth)
{
    return std::max(ADesignWidth, AButton.sizeHint().width());
}

QPlainTextEdit* MakeMemo(QWidget* AParent, const char* AName, const QFont& AFont)
{
    auto* memo = new QPlainTextEdit(AParent);
    memo->setObjectName(QString::fromLatin1(AName));
    memo->setReadOnly(true);
    memo->setFrameShape(QFrame::NoFrame);
    memo->setFont(AFont);
    memo->setFocusPolicy(Qt::NoFocus);
    memo->document()->setDocumentMargin(0);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette face = memo->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Window));
    memo->setPalette(face);
    return memo;
}

TChoiceList::TChoiceList(QWidget* AParent, const char* AName) : QListWidget(AParent)
{
    setObjectName(QString::fromLatin1(AName));
    setFont(UiFont("Arial", ChoiceFontSize, true));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    QPalette face = palette();
    face.setColor(QPalette::Base, face.color(QPalette::Window));
    setPalette(face);
}

void TChoiceList::AddChoice(const std::string& AText, int AValue)
{
    auto* item = new QListWidgetItem(UiText(AText), this);
    item->setData(Qt::UserRole, AValue);
    item->setSizeHint(QSize(0, ChoiceRowHeight));
}

void TChoiceList::SelectValue(int AValue)
{
    for (int i = 0; i < count(); ++i)
        if (item(i)->data(Qt::UserRole).toInt() == AValue) {
            setCurrentRow(i);
            return;
        }
    if (count() > 0)
        setCurrentRow(0);
}

bool TChoiceList::SelectedValue(int& AValue) const
{
    const auto selected = selectedItems();
    if (selected.isEmpty())
        return false;
    AValue = selected.front()->data(Qt::UserRole).toInt();
    return true;
}

void TChoiceList::SetChoices(const std::vector<std::pair<std::string, int>>& AChoices)
{
    bool same = count() == static_cast<int>(AChoices.size());
    for (int i = 0; same && i < count(); ++i)
        same = item(i)->data(Qt::UserRole).toInt() == AChoices[static_cast<std::size_t>(i)].second &&
               item(i)->text() == UiText(AChoices[static_cast<std::size_t>(i)].first);
    if (same)
        return;
    clear();
    for (const auto& [Text, Value] : AChoices)
        AddChoice(Text, Value);
}

void TChoiceList::SelectOnly(std::optional<int> AValue)
{
    for (int i = 0; AValue && i < count(); ++i)
        if (item(i)->data(Qt::UserRole).toInt() == *AValue) {
            if (currentRow() != i || !item(i)->isSelected())
                setCurrentRow(i);
            return;
        }
    clearSelection();
}
