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
        if (AInput.isEmpty())
            return Intermediate;
        if (AInput.size() > OctetDigits)
            return Invalid;
        for (const QChar C : AInput)
            if (!C.isDigit() || C.unicode() > u'9')
                return Invalid;
        return AInput.toInt() <= MaxOctet ? Acceptable : Invalid;
    }
};

} // namespace

TIPAddressEdit::TIPAddressEdit(QWidget* AParent, const char* AName) : QFrame(AParent)
{
    setObjectName(QString::fromLatin1(AName));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setFont(UiFont("Arial", 15, true));
    auto* Layout = new QHBoxLayout(this);
    Layout->setContentsMargins(FrameMargin, 0, FrameMargin, 0);
    Layout->setSpacing(0);
    for (std::size_t I = 0; I < FFields.size(); ++I) {
        if (I > 0) {
            auto* Dot = new QLabel(QStringLiteral("."), this);
            Dot->setAlignment(Qt::AlignCenter);
            Layout->addWidget(Dot);
        }
        auto* Field = new QLineEdit(this);
        Field->setObjectName(QStringLiteral("octet%1").arg(I + 1));
        Field->setFrame(false);
        Field->setAlignment(Qt::AlignCenter);
        Field->setFixedWidth(FieldWidth);
        Field->setValidator(new TOctetValidator(Field));
        Field->installEventFilter(this);
        const std::size_t Index = I;
        connect(Field, &QLineEdit::textEdited, this, [this, Index](const QString& AText) {
            if (AText.size() == OctetDigits && Index + 1 < FFields.size() && FFields[Index]->hasFocus()) {
                FFields[Index + 1]->setFocus();
                FFields[Index + 1]->selectAll();
            }
        });
        connect(Field, &QLineEdit::textChanged, this, [this] {
            if (FOnChange)
                FOnChange();
        });
        Layout->addWidget(Field);
        FFields[I] = Field;
    }
    setFixedHeight(EditHeight);
    SetAddress(TIPAddress{});
}

bool TIPAddressEdit::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AEvent->type() != QEvent::KeyPress)
        return QFrame::eventFilter(AWatched, AEvent);
    const auto* Key = static_cast<QKeyEvent*>(AEvent);
    for (std::size_t I = 0; I < FFields.size(); ++I) {
        if (FFields[I] != AWatched)
            continue;
        const bool Dot = Key->text() == QStringLiteral(".") || Key->text() == QStringLiteral(",");
        const bool BackAtStart =
            Key->key() == Qt::Key_Backspace && FFields[I]->cursorPosition() == 0 && !FFields[I]->hasSelectedText();
        if (Dot && I + 1 < FFields.size() && !FFields[I]->text().isEmpty()) {
            FFields[I + 1]->setFocus();
            FFields[I + 1]->selectAll();
            return true;
        }
        if (Dot)
            return true;
        if (BackAtStart && I > 0) {
            FFields[I - 1]->setFocus();
            FFields[I - 1]->end(false);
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
    const auto Parsed = StrToIPAddress(AText);
    if (!Parsed)
        return false;
    SetAddress(*Parsed);
    return true;
}

TIPAddress TIPAddressEdit::Address() const
{
    TIPAddress Result{};
    for (std::size_t I = 0; I < FFields.size(); ++I)
        Result[I] = static_cast<std::uint8_t>(FFields[I]->text().toInt());
    return Result;
}

void TIPAddressEdit::SetAddress(const TIPAddress& AAddress)
{
    for (std::size_t I = 0; I < FFields.size(); ++I)
        FFields[I]->setText(QString::number(AAddress[I]));
}
