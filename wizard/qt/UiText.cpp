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

QFont UiFont(const char* AFamily, int APixelSize, bool ABold)
{
    QFont Font(QString::fromLatin1(AFamily));
    Font.setPixelSize(APixelSize);
    Font.setBold(ABold);
    return Font;
}

void SetTextColor(QWidget& AWidget, TColor AColor)
{
    QPalette Palette = AWidget.palette();
    Palette.setColor(QPalette::WindowText, UiColor(AColor));
    Palette.setColor(QPalette::Text, UiColor(AColor));
    AWidget.setPalette(Palette);
}
