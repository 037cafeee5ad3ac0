/*
 * Builds an IPv4 edit out of four QLineEdit fields separated by dot labels, each field limited by
 * TOctetValidator. The frame filters key presses on the fields to move between them on dot, comma
 * and Backspace. A third typed digit jumps to the next field. Address reads the fields as numbers
 * and Text formats them; SetText parses text and writes it back through SetAddress.
 */
#include "qt/IPAddressEdit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QValidator>

#include "qt/UiText.h"

namespace {

constexpr int MaxOctet = 255;
constexpr int OctetDigits = 3;
constexpr int FieldWidth = 34;
constexpr int EditHeight = 24;
constexpr int FrameMargin = 2;

// Digits only, at most three, no value above 255: anything else is refused as it is typed.
class TOctetValidator final : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& AInput, int&) const override
    {
        // Empty is Intermediate rather than Invalid, so a field can be cleared while typing;
        // Address reads it as 0.
        if (AInput.isEmpty())
            return Intermediate;
        if (AInput.size() > OctetDigits)
            return Invalid;
        for (const QChar c : AInput)
            if (!c.isDigit() || c.unicode() > u'9')
                return Invalid;
        // For example, "255" is Acceptable and "256" Invalid, so the key that would produce 256 is
        // refused.
        return AInput.toInt() <= MaxOctet ? Acceptable : Invalid;
    }
};

} // namespace

TIPAddressEdit::TIPAddressEdit(QWidget* AParent, const char* AName)
    : TIPAddressEdit(AParent,
                     design::TControl{AName, design::TControlKind::ckAddressEdit, design::address::Address.Font})
{
}

TIPAddressEdit::TIPAddressEdit(QWidget* AParent, const design::TControl& AControl) : QFrame(AParent)
{
    setObjectName(QString::fromLatin1(AControl.Name));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setFont(UiFont(AControl.Font));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(FrameMargin, 0, FrameMargin, 0);
    layout->setSpacing(0);
    for (std::size_t i = 0; i < FFields.size(); ++i) {
        if (i > 0) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setAlignment(Qt::AlignCenter);
            layout->addWidget(dot);
        }
        auto* field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("octet%1").arg(i + 1));
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setFixedWidth(FieldWidth);
        // The validator is parented to the field, which deletes it.
        field->setValidator(new TOctetValidator(field));
        field->installEventFilter(this);
        const std::size_t index = i;
        // textEdited fires only on typing, not on setText, so SetAddress never moves the focus.
        // The focus check keeps the jump to the field being typed in.
        connect(field, &QLineEdit::textEdited, this, [this, index](const QString& AText) {
            if (AText.size() == OctetDigits && index + 1 < FFields.size() && FFields[index]->hasFocus()) {
                FFields[index + 1]->setFocus();
                FFields[index + 1]->selectAll();
            }
        });
        // textChanged fires for typed and set text alike, so one SetAddress runs FOnChange once
        // per field, four times.
        connect(field, &QLineEdit::textChanged, this, [this] {
            if (FOnChange)
                FOnChange();
        });
        layout->addWidget(field);
        FFields[i] = field;
    }
    setFixedHeight(EditHeight);
    // Each field starts out holding a number, so the edit never begins empty.
    SetAddress(TIPAddress{});
}

bool TIPAddressEdit::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AEvent->type() != QEvent::KeyPress)
        return QFrame::eventFilter(AWatched, AEvent);
    const auto* key = static_cast<QKeyEvent*>(AEvent);
    for (std::size_t i = 0; i < FFields.size(); ++i) {
        if (FFields[i] != AWatched)
            continue;
        // Comma acts as a dot. A dot moves on only from a non-empty field that is not the last;
        // otherwise it is swallowed, so a dot never reaches a field's text.
        const bool dot = key->text() == QStringLiteral(".") || key->text() == QStringLiteral(",");
        const bool backAtStart =
            key->key() == Qt::Key_Backspace && FFields[i]->cursorPosition() == 0 && !FFields[i]->hasSelectedText();
        if (dot && i + 1 < FFields.size() && !FFields[i]->text().isEmpty()) {
            FFields[i + 1]->setFocus();
            FFields[i + 1]->selectAll();
            return true;
        }
        if (dot)
            return true;
        // Backspace with the cursor at the start and nothing selected jumps to the end of the
        // previous field instead of deleting.
        if (backAtStart && i > 0) {
            FFields[i - 1]->setFocus();
            FFields[i - 1]->end(false);
            return true;
        }
    }
    return QFrame::eventFilter(AWatched, AEvent);
}

void TIPAddressEdit::changeEvent(QEvent* AEvent)
{
    QFrame::changeEvent(AEvent);
    if (AEvent->type() == QEvent::EnabledChange)
        setBackgroundRole(isEnabled() ? QPalette::Base : QPalette::Window);
}

std::string TIPAddressEdit::Text() const
{
    return IPAddressToStr(Address());
}

bool TIPAddressEdit::SetText(const std::string& AText)
{
    // Text that does not parse leaves all four fields as they were.
    const auto parsed = StrToIPAddress(AText);
    if (!parsed)
        return false;
    SetAddress(*parsed);
    return true;
}

TIPAddress TIPAddressEdit::Address() const
{
    TIPAddress result{};
    for (std::size_t i = 0; i < FFields.size(); ++i)
        result[i] = static_cast<std::uint8_t>(FFields[i]->text().toInt());
    return result;
}

void TIPAddressEdit::SetAddress(const TIPAddress& AAddress)
{
    for (std::size_t i = 0; i < FFields.size(); ++i)
        FFields[i]->setText(QString::number(AAddress[i]));
}
