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
    QFont font(QString::fromLatin1(AFamily));
    font.setPixelSize(APixelSize);
    font.setBold(ABold);
    return font;
}

void SetTextColor(QWidget& AWidget, TColor AColor)
{
    QPalette palette = AWidget.palette();
    palette.setColor(QPalette::WindowText, UiColor(AColor));
    palette.setColor(QPalette::Text, UiColor(AColor));
    AWidget.setPalette(palette);
}
