#pragma once

#include <string>

#include "flow/StepPresenter.h"

// The service the registers reach the outside through.
inline constexpr const char* ProxyServiceName = "ferrolink";

// The proxy check page: is the ferrolink service installed, is it running — started and waited
// for when it is not. Back is disabled here; Next goes on to the setup.

struct TStatusLine {
    std::string Text;
    TColor Color = clBlack;
};

struct TCheckProxyView {
    TStatusLine Installed;
    TStatusLine Started;
    std::string Recommendation;
    bool RecommendationVisible = false;
};

class TCheckProxyPresenter final : public TStepPresenter {
public:
    explicit TCheckProxyPresenter(IStepHost& AHost);

    const TCheckProxyView& View() const { return FView; }

    void FormShow() override;
    void OnPageShow() override;

private:
    void ResetView();
    void ShowResult(bool ARunning);

    TCheckProxyView FView;
};
