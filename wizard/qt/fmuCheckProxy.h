#pragma once

#include "flow/CheckProxyPresenter.h"
#include "qt/ParamPage.h"

class QLabel;

// The proxy check page: whether the proxy service is installed and running, both reported in green
// or red. Main thread.
class TfmCheckProxy : public TParamPage {
public:
    explicit TfmCheckProxy(TCheckProxyPresenter& APresenter);

    void Render() override;

    QLabel* InstalledLabel() const { return lblServiceInstalled; }
    QLabel* StartedLabel() const { return lblServiceStarted; }
    QLabel* RecommendationLabel() const { return lblRecomendation; }

protected:
    design::TLayout Design(design::TSize APage, const design::ITextMeasure& AMeasure) const override;

private:
    TCheckProxyPresenter& FPresenter;
    QLabel* lblServiceInstalled = nullptr;
    QLabel* lblServiceStarted = nullptr;
    QLabel* lblRecomendation = nullptr;
    QLabel* lblInfo = nullptr;
};
