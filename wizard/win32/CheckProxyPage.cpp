/*
 * Shows the proxy check page on Windows: two status lines for the proxy service, a recommendation
 * that wraps, and a fixed hint. Positions come from design::check_proxy. Render copies the
 * presenter's texts and colours onto the status lines, and the recommendation's text and
 * visibility onto its label; the hint keeps the text it was given at creation.
 */
#include "win32/CheckProxyPage.h"

#include "flow/Texts.h"
#include "win32/ControlIds.h"

namespace layout = design::check_proxy;

namespace {

// SS_ENDELLIPSIS cuts a status line that is too long with an ellipsis instead of wrapping it.
constexpr DWORD LineStyle = WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE | SS_ENDELLIPSIS;

} // namespace

TCheckProxyPage::TCheckProxyPage(TCheckProxyPresenter& APresenter, TStep AStep)
    : TPageView(AStep, layout::Size), FPresenter(APresenter)
{
}

void TCheckProxyPage::CreateControls()
{
    auto& controls = Controls();
    lblServiceInstalled = controls.Label(texts::ServiceUnknown, ciLblServiceInstalled, layout::Installed, LineStyle);
    lblServiceStarted = controls.Label(texts::ServiceUnknown, ciLblServiceStarted, layout::Started, LineStyle);
    // Starts empty; Render fills it in from the view.
    lblRecomendation = controls.WrappedLabel("", ciLblRecomendation, layout::Recommendation, 0);
    lblInfo = controls.Label(texts::ProxyNextHint, ciLblInfo, layout::Hint, LineStyle);
}

design::TLayout TCheckProxyPage::Design(design::TSize APage, const design::ITextMeasure& AMeasure) const
{
    return layout::Layout(APage, AMeasure);
}

void TCheckProxyPage::Render()
{
    const auto& view = FPresenter.View();
    auto& controls = Controls();
    // UpdateControlText and SetTextColor only touch a label when the value has changed.
    UpdateControlText(lblServiceInstalled, view.Installed.Text);
    controls.SetTextColor(lblServiceInstalled, view.Installed.Color);
    UpdateControlText(lblServiceStarted, view.Started.Text);
    controls.SetTextColor(lblServiceStarted, view.Started.Color);
    UpdateControlText(lblRecomendation, view.Recommendation);
    SetVisible(lblRecomendation, view.RecommendationVisible);
}
