/*
 * Shows the connection instructions and, in red, the presenter's driver notice, whose text and
 * visibility each Render takes from the view.
 */
#include "qt/fmuConnectDevice.h"

#include <QLabel>

#include "flow/Texts.h"
#include "qt/PageControls.h"
#include "qt/UiText.h"

namespace layout = design::connect_device;

TfmConnectDevice::TfmConnectDevice(TConnectDevicePresenter& APresenter)
    : TParamPage(TStep::stConnectDevice, QSize(layout::Size.Width, layout::Size.Height)), FPresenter(APresenter)
{
    lbl1 = MakeLabel(this, layout::Instructions, texts::ConnectInstructions);
    lblInfo = MakeLabel(this, layout::DriverNotice, "");
    lblInfo->setWordWrap(true);
    SetTextColor(*lblInfo, clRed);
    // Hidden until a Render finds InfoVisible set; the red colour is set once here and is kept
    // across texts.
    lblInfo->hide();
    LayOut();
}

void TfmConnectDevice::Render()
{
    const auto& view = FPresenter.View();
    lblInfo->setText(UiText(view.Info));
    lblInfo->setVisible(view.InfoVisible);
}

design::TLayout TfmConnectDevice::Design(design::TSize APage, const design::ITextMeasure& AMeasure) const
{
    return layout::Layout(APage, AMeasure);
}
