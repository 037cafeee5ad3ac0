#pragma once

#include <memory>

#include <windows.h>

#include "flow/SelectWorkTypePresenter.h"
#include "win32/PageParts.h"
#include "win32/PageView.h"

// The work type page on Windows (step SelectWorkType), a view of its presenter laid out after its
// design: the register's description and firmware, the interfaces to choose from and what they
// need. User interface thread only.
class TSelectWorkTypePage final : public TPageView {
public:
    TSelectWorkTypePage(TSelectWorkTypePresenter& APresenter, TStep AStep);
    void Render() override;

protected:
    void CreateControls() override;
    design::TLayout Design(design::TSize APage, const design::ITextMeasure& AMeasure) const override;
    void LaidOut() override;
    void OnCommand(int AId, int ACode) override;
    void OnDrawItem(const DRAWITEMSTRUCT& AItem) override;

private:
    TSelectWorkTypePresenter& FPresenter;
    HWND lblDevice = nullptr;
    HWND lblFirmware = nullptr;
    HWND bvl = nullptr;
    HWND lblInfo = nullptr;
    std::unique_ptr<TChoiceList> listBox;
    HWND memInfo = nullptr;
};
