#pragma once

#include "qt/ParamPage.h"

class QLabel;

// The proxy check page: whether the proxy service is installed and running, started here when it
// is stopped, both reported in green or red. Back stays disabled; Next is always allowed.
// Main thread; the window waits while the service starts.

// The name the proxy service is installed under.
inline constexpr const char* ProxyServiceName = "ferrolink";

class TfmCheckProxy : public TParamPage {
public:
    TfmCheckProxy();

    void FormShow() override;
    void OnPageShow() override;
    void Next() override;

    QLabel* InstalledLabel() const { return lblServiceInstalled; }
    QLabel* StartedLabel() const { return lblServiceStarted; }
    QLabel* RecommendationLabel() const { return lblRecomendation; }

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void ResetView();

    QLabel* lblServiceInstalled = nullptr;
    QLabel* lblServiceStarted = nullptr;
    QLabel* lblRecomendation = nullptr;
    QLabel* lblInfo = nullptr;
};
