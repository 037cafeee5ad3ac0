#pragma once

#include <memory>

#include <windows.h>

#include "flow/WorkProgressPresenter.h"
#include "win32/PageParts.h"
#include "win32/PageView.h"

// The work progress page on Windows (step WorkProgress), a view of its presenter laid out after
// its design: the setup's status, "Прервать", and how it ended; the presenter is polled every
// 200 ms. User interface thread only.
class TWorkProgressPage final : public TPageView {
public:
    TWorkProgressPage(TWorkProgressPresenter& APresenter, TStep AStep);
    void Render() override;

protected:
    void CreateControls() override;
    design::TLayout Design(design::TSize APage, const design::ITextMeasure& AMeasure) const override;
    void LaidOut() override;
    void OnCommand(int AId, int ACode) override;
    void OnTimer(UINT_PTR ATimer) override;

private:
    TWorkProgressPresenter& FPresenter;
    std::unique_ptr<TProgressImage> gifProgress;
    HWND edtStatus = nullptr;
    HWND btnStop = nullptr;
    HWND lblResult = nullptr;
    HWND memInfo = nullptr;
    HWND lblFinal = nullptr;
    HWND lblFinal2 = nullptr;
};
