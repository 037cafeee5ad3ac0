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
    const QFont Bold16 = UiFont("Arial", 16, true);
    lblServiceInstalled = MakeLabel(this, "lblServiceInstalled", texts::ServiceUnknown, Bold16);
    lblServiceStarted = MakeLabel(this, "lblServiceStarted", texts::ServiceUnknown, Bold16);
    lblRecomendation = MakeLabel(this, "lblRecomendation", "", UiFont("Arial", 15));
    lblRecomendation->setWordWrap(true);
    lblRecomendation->hide();
    lblInfo = MakeLabel(this, "lblInfo", texts::ProxyNextHint, Bold16);
}

void TfmCheckProxy::resizeEvent(QResizeEvent* AEvent)
{
    TParamPage::resizeEvent(AEvent);
    const int Stretch = width() - Left - RightMargin;
    lblServiceInstalled->setGeometry(Left, InstalledTop, Stretch, LineHeight);
    lblServiceStarted->setGeometry(Left, StartedTop, Stretch, LineHeight);
    lblRecomendation->setGeometry(Left, RecommendationTop, Stretch, RecommendationHeight);
    lblInfo->setGeometry(Left, InfoTop, Stretch, LineHeight);
}

void TfmCheckProxy::Render()
{
    const auto& View = FPresenter.View();
    SetStatus(*lblServiceInstalled, View.Installed);
    SetStatus(*lblServiceStarted, View.Started);
    lblRecomendation->setText(UiText(View.Recommendation));
    lblRecomendation->setVisible(View.RecommendationVisible);
}
