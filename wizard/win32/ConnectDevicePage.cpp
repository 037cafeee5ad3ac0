#include "flow/Texts.h"
#include "win32/ControlIds.h"
#include "win32/Pages.h"

namespace {

constexpr int PageWidth = 584;
constexpr int PageHeight = 207;
constexpr int Margin = 24;
constexpr int InfoTop = 130;
constexpr int InfoWidth = 545;
constexpr int InfoHeight = 65;
constexpr int InfoRightMargin = PageWidth - Margin - InfoWidth;
constexpr TFontSpec PageFont{L"Arial", 16, true};

} // namespace

TConnectDevicePage::TConnectDevicePage(TConnectDevicePresenter& APresenter, TStep AStep)
    : TPageView(AStep, SIZE{PageWidth, PageHeight}), FPresenter(APresenter)
{
}

void TConnectDevicePage::CreateControls()
{
    auto& controls = Controls();
    lbl1 = controls.Label(texts::ConnectInstructions, ciLbl1, PageFont);
    lblInfo = controls.WrappedLabel("", ciLblInfo, PageFont, 0);
    controls.SetTextColor(lblInfo, clRed);
}

void TConnectDevicePage::Layout(int AWidth, int /*AHeight*/)
{
    Controls().PlaceFitted(lbl1, Margin, Margin);
    Controls().Place(lblInfo, Margin, InfoTop, AWidth - Margin - InfoRightMargin, InfoHeight);
}

void TConnectDevicePage::Render()
{
    const auto& view = FPresenter.View();
    UpdateControlText(lblInfo, view.Info);
    SetVisible(lblInfo, view.InfoVisible);
}
