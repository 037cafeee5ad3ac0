#pragma once

#include "flow/SelectWifiModePresenter.h"
#include "flow/WifiPointPresenter.h"
#include "qt/ParamPage.h"

class QLabel;
class TChoiceList;

// The Wi-Fi mode page: the four modes with the register's current one selected. Main thread.
class TfmSelectWifiMode : public TParamPage {
public:
    explicit TfmSelectWifiMode(TSelectWifiModePresenter& APresenter);

    void Render() override;

    TChoiceList* List() const { return listBox; }

protected:
    design::TLayout Design(design::TSize APage, const design::ITextMeasure& AMeasure) const override;

private:
    TSelectWifiModePresenter& FPresenter;
    QLabel* lblInfo = nullptr;
    TChoiceList* listBox = nullptr;
};
