#pragma once

#include <memory>

#include <windows.h>

#include "flow/SelectWifiModePresenter.h"
#include "win32/PageParts.h"
#include "win32/PageView.h"

// The Wi-Fi mode page on Windows (step SelectWifiMode), a view of its presenter laid out after
// its design: the Wi-Fi module's modes. User interface thread only.
class TSelectWifiModePage final : public TPageView {
public:
    TSelectWifiModePage(TSelectWifiModePresenter& APresenter, TStep AStep);
    void Render() override;

protected:
    void CreateControls() override;
    design::TLayout Design(design::TSize APage, const design::ITextMeasure& AMeasure) const override;
    void LaidOut() override;
    void OnCommand(int AId, int ACode) override;
    void OnDrawItem(const DRAWITEMSTRUCT& AItem) override;

private:
    TSelectWifiModePresenter& FPresenter;
    HWND lblInfo = nullptr;
    std::unique_ptr<TChoiceList> listBox;
};
