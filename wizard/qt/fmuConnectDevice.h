#pragma once

#include "flow/ConnectDevicePresenter.h"
#include "qt/ParamPage.h"

class QLabel;

// The first page: how to connect the register, and the driver check's notice in red when the
// fiscal driver is missing or too old. Main thread.
class TfmConnectDevice : public TParamPage {
public:
    explicit TfmConnectDevice(TConnectDevicePresenter& APresenter);

    void Render() override;

    QLabel* InfoLabel() const { return lblInfo; }

protected:
    design::TLayout Design(design::TSize APage, const design::ITextMeasure& AMeasure) const override;

private:
    TConnectDevicePresenter& FPresenter;
    QLabel* lbl1 = nullptr;
    QLabel* lblInfo = nullptr;
};
