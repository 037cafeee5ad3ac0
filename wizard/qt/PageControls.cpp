/*
 * Helpers that build the pages' Qt controls from design descriptions: labels, read-only memos and
 * a single-choice list, each found again later by its object name. TWidgetMeasure and PlaceWidgets
 * tie the design layout to real widgets. One reports the size a named control needs, and the other
 * moves each named widget into its box. WrapToWidth breaks text at spaces to fit a pixel width.
 */
#include "qt/PageControls.h"

#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

#include "qt/UiText.h"

// Greedy: the line grows one character at a time and, once wider than AWidth, breaks at its last
// space. Take "aa bb cc" with room for five characters: at the second space "aa bb " is too wide,
// so "aa bb" goes out and the next line starts at "cc". A word wider than AWidth with no space
// before it stays whole.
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
        // A space at the very start of a line gives no break, so no empty line is emitted.
        if (tooWide && lastBlank > lineStart) {
            result += AText.mid(lineStart, lastBlank - lineStart) + u'\n';
            lineStart = lastBlank + 1;
        }
    }
    return result + AText.mid(lineStart);
}

design::TSize TWidgetMeasure::NaturalSize(const design::TControl& AControl) const
{
    const auto* widget = FRoot.findChild<const QWidget*>(QString::fromLatin1(AControl.Name));
    // A control with no widget of that name measures as an empty size.
    if (widget == nullptr)
        return {};
    // A memo's natural size comes from its text, not its size hint: the widest line across, and
    // the line count times the line spacing down. Three lines, for example, take 3 × lineSpacing.
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(widget)) {
        const QFontMetrics metrics(memo->font());
        int widest = 0;
        const auto lines = memo->toPlainText().split(QLatin1Char('\n'));
        for (const auto& line : lines)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        return {widest, static_cast<int>(lines.size()) * metrics.lineSpacing()};
    }
    const QSize hint = widget->sizeHint();
    return {hint.width(), hint.height()};
}

void PlaceWidgets(QWidget& ARoot, const design::TLayout& ALayout)
{
    for (const auto& [Control, Box] : ALayout) {
        auto* widget = ARoot.findChild<QWidget*>(QString::fromLatin1(Control->Name));
        if (widget == nullptr)
            continue;
        QWidget* parent = widget->parentWidget();
        // Boxes are in root coordinates, so a widget inside a nested container is shifted by its
        // parent's offset. For example, a parent at (10,20) in the root and a box left of 50 give
        // x = 40.
        const QPoint origin = parent == &ARoot ? QPoint() : parent->mapTo(&ARoot, QPoint());
        widget->setGeometry(Box.Left - origin.x(), Box.Top - origin.y(), Box.Width, Box.Height);
    }
}

QLabel* MakeLabel(QWidget* AParent, const design::TControl& AControl, const std::string& AText)
{
    return Designed(new QLabel(UiText(AText), AParent), AControl);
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
    // Never narrower than the design, and wider when the button's text needs it.
    return std::max(ADesignWidth, AButton.sizeHint().width());
}

QPlainTextEdit* MakeMemo(QWidget* AParent, const design::TControl& AControl)
{
    return MakeMemo(AParent, AControl.Name, UiFont(AControl.Font));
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
    // The base colour is set to the window colour, so the memo reads as label text on the page
    // background.
    face.setColor(QPalette::Base, face.color(QPalette::Window));
    memo->setPalette(face);
    return memo;
}

TChoiceList::TChoiceList(QWidget* AParent, const design::TControl& AControl) : QListWidget(AParent)
{
    Designed(this, AControl);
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
    // The value rides in Qt::UserRole, which SelectValue, SelectedValue, SetChoices and SelectOnly
    // match on.
    item->setData(Qt::UserRole, AValue);
    item->setSizeHint(QSize(0, design::ChoiceRowHeight));
}

void TChoiceList::SelectValue(int AValue)
{
    for (int i = 0; i < count(); ++i)
        if (item(i)->data(Qt::UserRole).toInt() == AValue) {
            setCurrentRow(i);
            return;
        }
    // When no row matches, the first row is selected; an empty list selects nothing.
    if (count() > 0)
        setCurrentRow(0);
}

bool TChoiceList::SelectedValue(int& AValue) const
{
    const auto selected = selectedItems();
    // With nothing selected, AValue is left unchanged.
    if (selected.isEmpty())
        return false;
    AValue = selected.front()->data(Qt::UserRole).toInt();
    return true;
}

void TChoiceList::SetChoices(const std::vector<std::pair<std::string, int>>& AChoices)
{
    // An identical list, with the same values and texts in the same order, is kept so its
    // selection survives. Any difference rebuilds the list and loses the selection.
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
            // setCurrentRow runs only when the row is not already current and selected, so a
            // repeated call changes nothing.
            if (currentRow() != i || !item(i)->isSelected())
                setCurrentRow(i);
            return;
        }
    // No value, or no matching row, leaves nothing selected.
    clearSelection();
}
