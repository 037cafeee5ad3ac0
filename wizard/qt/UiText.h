#pragma once

#include <string>

#include <QColor>
#include <QFont>
#include <QString>

#include "flow/PageDesign.h"
#include "flow/StepHost.h"

// Small bridges between the engine's values and the widgets: texts, colours, fonts. Main thread.

// UTF-8 text for a widget; a CR LF line break becomes the widgets' own.
QString UiText(const std::string& AText);
// A widget's text as UTF-8.
std::string StdText(const QString& AText);
QColor UiColor(TColor AColor);
// A font by family and height in pixels.
QFont UiFont(const char* AFamily, int APixelSize, bool ABold = false);
QFont UiFont(const design::TFont& AFont);
// Sets a label's (or any widget's) text colour.
void SetTextColor(class QWidget& AWidget, TColor AColor);
