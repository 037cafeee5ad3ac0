/*
 * A wizard page that shows an empty list box for found registers and, on Next, sends the wizard on
 * to the work type page.
 */
#include "search/fmuSearchDevice.h"

#include <QListWidget>

#include "pages/fmuSelectWorkType.h"

namespace {

constexpr int PageWidth = 600;
constexpr int PageHeight = 260;
constexpr int Margin = 16;
// The list spans the page less a margin on each side: 600 - 2 * 16 = 568 pixels wide.
constexpr int ListWidth = PageWidth - 2 * Margin;
constexpr int ListHeight = 200;

} // namespace

TfmSearchDevice::TfmSearchDevice() : TParamPage("Поиск подключенных ККТ", QSize(PageWidth, PageHeight))
{
    lvDevices = new QListWidget(this);
    lvDevices->setObjectName(QStringLiteral("lvDevices"));
    lvDevices->setGeometry(Margin, Margin, ListWidth, ListHeight);
}

void TfmSearchDevice::Next()
{
    // The controller reads NextPageClass to choose the page it opens after this one.
    Controller().NextPageClass = PageClass<TfmSelectWorkType>();
}
