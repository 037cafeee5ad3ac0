#include "qt/fmuConnectDevice.h"

#include <QLabel>
#include <QResizeEvent>

#include "flow/Texts.h"
#include "qt/PageControls.h"
#include "qt/UiText.h"

namespace {

constexpr int PageWidth = 584;
constexpr int PageHeight = 207;
constexpr int Margin = 24;
constexpr int InfoTop = 130;
constexpr int InfoWidth = 545;
constexpr int InfoHeight = 65;
constexpr int InfoRightMargin = PageWidth - Margin - InfoWidth;

} // namespace

TfmConnectDevice::TfmConnectDevice(TConnectDevicePresenter& APresenter)
    : TParamPage(TStep::stConnectDevice, QSize(PageWidth, PageHeight)), FPresenter(APresenter)
{
    const QFont font = UiFont("Arial", 16, true);
    lbl1 = MakeLabel(this, "lbl1", texts::ConnectInstructions, font);
    lbl1->move(Margin, Margin);
    lbl1->adjustSize();
    lblInfo = MakeLabel(this, "lblInfo", "", font);
    lblInfo->setWordWrap(true);
    lblInfo->setGeometry(Margin, InfoTop, InfoWidth, InfoHeight);
    SetTextColor(*lblInfo, clRed);
    lblInfo->hide();
}

void TfmConnectDevice::Render()
{
    const auto& view = FPresenter.View();
    lblInfo->setText(UiText(view.Info));
    lblInfo->setVisible(view.InfoVisible);
}

void TfmConnectDevice::resizeEvent(QResizeEvent* AEvent)
{
    TParamPage::resizeEvent(AEvent);
    lblInfo->resize(width() - lblInfo->x() - InfoRightMargin, lblInfo->height());
}
