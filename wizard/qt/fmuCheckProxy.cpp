/*
 * Shows the proxy check presenter's state: two status lines, each with its text and colour, and a
 * wrapped recommendation that shows only when the view says so. The labels hold placeholder texts
 * until the first Render.
 */
#include "qt/fmuCheckProxy.h"

#include <QLabel>

#include "flow/Texts.h"
#include "qt/PageControls.h"
#include "qt/UiText.h"

namespace layout = design::check_proxy;

namespace {

// A status line's text and colour are always set together, so a new text never shows in the
// previous state's colour.
void SetStatus(QLabel& ALabel, const TStatusLine& AStatus)
{
    ALabel.setText(UiText(AStatus.Text));
    SetTextColor(ALabel, AStatus.Color);
}

} // namespace

TfmCheckProxy::TfmCheckProxy(TCheckProxyPresenter& APresenter)
    : TParamPage(TStep::stCheckProxy, QSize(layout::Size.Width, layout::Size.Height)), FPresenter(APresenter)
{
    lblServiceInstalled = MakeLabel(this, layout::Installed, texts::ServiceUnknown);
    lblServiceStarted = MakeLabel(this, layout::Started, texts::ServiceUnknown);
    lblRecomendation = MakeLabel(this, layout::Recommendation, "");
    lblRecomendation->setWordWrap(true);
    // Hidden until a Render finds RecommendationVisible set.
    lblRecomendation->hide();
    lblInfo = MakeLabel(this, layout::Hint, texts::ProxyNextHint);
}

design::TLayout TfmCheckProxy::Design(design::TSize APage, const design::ITextMeasure& AMeasure) const
{
    return layout::Layout(APage, AMeasure);
}

void TfmCheckProxy::Render()
{
    const auto& view = FPresenter.View();
    SetStatus(*lblServiceInstalled, view.Installed);
    SetStatus(*lblServiceStarted, view.Started);
    lblRecomendation->setText(UiText(view.Recommendation));
    // Visibility comes from its own flag, not from whether the recommendation text is empty.
    lblRecomendation->setVisible(view.RecommendationVisible);
}
