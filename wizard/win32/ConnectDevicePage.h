#pragma once

#include <windows.h>

#include "flow/ConnectDevicePresenter.h"
#include "win32/PageView.h"

// The first page on Windows (step ConnectDevice), a view of its presenter laid out after its
// design: the instructions, and the driver warning in red. User interface thread only.
class TConnectDevicePage final : public TPageView {
public:
    TConnectDevicePage(TConnectDevicePresenter& APresenter, TStep AStep);
    void Render() override;

protected:
    void CreateControls() override;
    design::TLayout Design(design::TSize APage, const design::ITextMeasure& AMeasure) const override;

private:
    TConnectDevicePresenter& FPresenter;
    HWND lbl1 = nullptr;
    HWND lblInfo = nullptr;
};
