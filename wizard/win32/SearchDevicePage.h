#pragma once

#include <memory>

#include <windows.h>

#include "flow/SearchDevicePresenter.h"
#include "win32/PageParts.h"
#include "win32/PageView.h"

// The device search page on Windows (step SearchDevice), a view of its presenter laid out after
// its design: the status line with its busy indicator, the list of found registers, stop and
// repeat; the presenter is polled every 100 ms while it searches. User interface thread only.
class TSearchDevicePage final : public TPageView {
public:
    TSearchDevicePage(TSearchDevicePresenter& APresenter, TStep AStep);
    void Render() override;

protected:
    void CreateControls() override;
    design::TLayout Design(design::TSize APage, const design::ITextMeasure& AMeasure) const override;
    void LaidOut() override;
    void OnCommand(int AId, int ACode) override;
    LRESULT OnNotify(const NMHDR& AHeader) override;
    void OnTimer(UINT_PTR ATimer) override;

private:
    void RenderRows();
    // The model and connection columns fitted to their texts.
    void FitColumns();

    TSearchDevicePresenter& FPresenter;
    HWND lblStatus = nullptr;
    std::unique_ptr<TProgressImage> gifProgress;
    HWND lvDevices = nullptr;
    HWND btnStop = nullptr;
    HWND btnStart = nullptr;
    HWND lblNext = nullptr;
};
