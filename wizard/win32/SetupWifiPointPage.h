#pragma once

#include <windows.h>

#include "flow/WifiPointPresenter.h"
#include "win32/PageView.h"

// The Wi-Fi network page on Windows (step SetupWifiPoint), a view of its presenter laid out after
// its design: the network's name and password. User interface thread only.
class TSetupWifiPointPage final : public TPageView {
public:
    TSetupWifiPointPage(TWifiPointPresenter& APresenter, TStep AStep);
    void Render() override;

protected:
    void CreateControls() override;
    design::TLayout Design(design::TSize APage, const design::ITextMeasure& AMeasure) const override;
    void OnCommand(int AId, int ACode) override;

private:
    TWifiPointPresenter& FPresenter;
    HWND lbl1 = nullptr;
    HWND edtPointName = nullptr;
    HWND lbl2 = nullptr;
    HWND edtPointPassword = nullptr;
    HWND lbl5 = nullptr;
};
