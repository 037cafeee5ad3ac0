#include "qt/fmuCheckProxy.h"

#include <QLabel>
#include <QResizeEvent>

#include "flow/Texts.h"
#include "qt/PageControls.h"
#include "qt/UiText.h"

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

void SetStatus(QLabel& ALabel, const TStatusLine& AStatus)
{
    ALabel.setText(UiText(AStatus.Text));
    SetTextColor(ALabel, AStatus.Color);
}

} // namespace

TfmCheckProxy::TfmCheckProxy(TCheckProxyPresenter& APresenter)
    : TParamPage(TStep::stCheckProxy, QSize(PageWidth, PageHeight)), FPresenter(APresenter)
{
    const QFont bold16 = UiFont("Arial", 16, true);
    lblServiceInstalled = MakeLabel(this, "lblServiceInstalled", texts::ServiceUnknown, bold16);
    lblServiceStarted = MakeLabel(this, "lblServiceStarted", texts::ServiceUnknown, bold16);
    lblRecomendation = MakeLabel(this, "lblRecomendation", "", UiFont("Arial", 15));
    lblRecomendation->setWordWrap(true);
    lblRecomendation->hide();
    lblInfo = MakeLabel(this, "lblInfo", texts::ProxyNextHint, bold16);
}

void TfmCheckProxy::resizeEvent(QResizeEvent* AEvent)
{
    TParamPage::resizeEvent(AEvent);
    const int stretch = width() - Left - RightMargin;
    lblServiceInstalled->setGeometry(Left, InstalledTop, stretch, LineHeight);
    lblServiceStarted->setGeometry(Left, StartedTop, stretch, LineHeight);
    lblRecomendation->setGeometry(Left, RecommendationTop, stretch, RecommendationHeight);
    lblInfo->setGeometry(Left, InfoTop, stretch, LineHeight);
}

void TfmCheckProxy::Render()
{
    const auto& view = FPresenter.View();
    SetStatus(*lblServiceInstalled, view.Installed);
    SetStatus(*lblServiceStarted, view.Started);
    lblRecomendation->setText(UiText(view.Recommendation));
    lblRecomendation->setVisible(view.RecommendationVisible);
}
