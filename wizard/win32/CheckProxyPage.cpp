#include "flow/Texts.h"
#include "win32/ControlIds.h"
#include "win32/Pages.h"

namespace {

constexpr int PageWidth = 594;
constexpr int PageHeight = 228;
constexpr int Left = 40;
constexpr int RightMargin = 16;
constexpr int InstalledTop = 24;
constexpr int StartedTop = 56;
constexpr int RecommendationTop = 96;
constexpr int RecommendationHeight = 48;
constexpr int InfoTop = 170;
constexpr int LineHeight = 24;
constexpr TFontSpec Bold16{L"Arial", 16, true};
constexpr TFontSpec RecommendationFont{L"Arial", 15, false};
constexpr DWORD LineStyle = WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE | SS_ENDELLIPSIS;

} // namespace

TCheckProxyPage::TCheckProxyPage(TCheckProxyPresenter& APresenter, TStep AStep)
    : TPageView(AStep, SIZE{PageWidth, PageHeight}), FPresenter(APresenter)
{
}

void TCheckProxyPage::CreateControls()
{
    auto& controls = Controls();
    lblServiceInstalled = controls.Add(L"STATIC", texts::ServiceUnknown, LineStyle, ciLblServiceInstalled, Bold16);
    lblServiceStarted = controls.Add(L"STATIC", texts::ServiceUnknown, LineStyle, ciLblServiceStarted, Bold16);
    lblRecomendation = controls.WrappedLabel("", ciLblRecomendation, RecommendationFont, 0);
    lblInfo = controls.Add(L"STATIC", texts::ProxyNextHint, LineStyle, ciLblInfo, Bold16);
}

void TCheckProxyPage::Layout(int AWidth, int /*AHeight*/)
{
    const int stretch = AWidth - Left - RightMargin;
    auto& controls = Controls();
    controls.Place(lblServiceInstalled, Left, InstalledTop, stretch, LineHeight);
    controls.Place(lblServiceStarted, Left, StartedTop, stretch, LineHeight);
    controls.Place(lblRecomendation, Left, RecommendationTop, stretch, RecommendationHeight);
    controls.Place(lblInfo, Left, InfoTop, stretch, LineHeight);
}

void TCheckProxyPage::Render()
{
    const auto& view = FPresenter.View();
    auto& controls = Controls();
    UpdateControlText(lblServiceInstalled, view.Installed.Text);
    controls.SetTextColor(lblServiceInstalled, view.Installed.Color);
    UpdateControlText(lblServiceStarted, view.Started.Text);
    controls.SetTextColor(lblServiceStarted, view.Started.Color);
    UpdateControlText(lblRecomendation, view.Recommendation);
    SetVisible(lblRecomendation, view.RecommendationVisible);
}
