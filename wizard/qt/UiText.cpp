#include "qt/UiText.h"

#include <QPalette>
#include <QWidget>

QString UiText(const std::string& AText)
{
    return QString::fromUtf8(AText).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

std::string StdText(const QString& AText)
{
    return AText.toStdString();
}

QColor UiColor(TColor AColor)
{
    constexpr TColor ByteMask = 0xFF;
    return QColor(static_cast<int>(AColor & ByteMask), static_cast<int>((AColor >> 8) & ByteMask),
                  static_cast<int>((AColor >> 16) & ByteMask));
}

namespace {

// The pages name the Windows families; where a family is missing, the metric-compatible one the
// installation brings is drawn in its place, so that every text of a role looks alike (and
// never falls back to whatever the system has). Tahoma has no metric twin: it takes Arial's.
void InstallFontSubstitutes()
{
    static const bool Installed = [] {
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow"));
        return true;
    }();
    (void)Installed;
}

} // namespace

QFont UiFont(const char* AFamily, int APixelSize, bool ABold)
{
    InstallFontSubstitutes();
    QFont font(QString::fromLatin1(AFamily));
    font.setPixelSize(APixelSize);
    font.setBold(ABold);
    return font;
}

QFont UiFont(const design::TFont& AFont)
{
    return UiFont(AFont.Family, AFont.PixelSize, AFont.Bold);
}

void SetTextColor(QWidget& AWidget, TColor AColor)
{
    QPalette palette = AWidget.palette();
    palette.setColor(QPalette::WindowText, UiColor(AColor));
    palette.setColor(QPalette::Text, UiColor(AColor));
    AWidget.setPalette(palette);
}
