#pragma once

#include <windows.h>

#include "flow/CheckProxyPresenter.h"
#include "win32/PageView.h"

// The proxy check page on Windows (step CheckProxy), a view of its presenter laid out after its
// design: whether the proxy service is installed and running. User interface thread only.
class TCheckProxyPage final : public TPageView {
public:
    TCheckProxyPage(TCheckProxyPresenter& APresenter, TStep AStep);
    void Render() override;

protected:
    void CreateControls() override;
    design::TLayout Design(design::TSize APage, const design::ITextMeasure& AMeasure) const override;

private:
    TCheckProxyPresenter& FPresenter;
    HWND lblServiceInstalled = nullptr;
    HWND lblServiceStarted = nullptr;
    HWND lblRecomendation = nullptr;
    HWND lblInfo = nullptr;
};
