/*
 * Shows the connect-device page on Windows: the fixed instructions, and a driver notice whose text
 * and visibility come from TConnectDevicePresenter, laid out after design::connect_device.
 */
#include "win32/ConnectDevicePage.h"

#include "flow/Texts.h"
#include "win32/ControlIds.h"

namespace layout = design::connect_device;

TConnectDevicePage::TConnectDevicePage(TConnectDevicePresenter& APresenter, TStep AStep)
    : TPageView(AStep, layout::Size), FPresenter(APresenter)
{
}

void TConnectDevicePage::CreateControls()
{
    auto& controls = Controls();
    lbl1 = controls.Label(texts::ConnectInstructions, ciLbl1, layout::Instructions);
    lblInfo = controls.WrappedLabel("", ciLblInfo, layout::DriverNotice, 0);
    // The notice's red is set once here; Render changes only its text and visibility.
    controls.SetTextColor(lblInfo, clRed);
}

design::TLayout TConnectDevicePage::Design(design::TSize APage, const design::ITextMeasure& AMeasure) const
{
    return layout::Layout(APage, AMeasure);
}

void TConnectDevicePage::Render()
{
    const auto& view = FPresenter.View();
    UpdateControlText(lblInfo, view.Info);
    SetVisible(lblInfo, view.InfoVisible);
}
