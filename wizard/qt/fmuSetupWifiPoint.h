#pragma once

#include "flow/SelectWifiModePresenter.h"
#include "flow/WifiPointPresenter.h"
#include "qt/ParamPage.h"

class QLabel;
class QLineEdit;

// The Wi-Fi network page: the name and password of the network the register joins or, as an
// access point, offers. Main thread.
class TfmSetupWifiPoint : public TParamPage {
public:
    explicit TfmSetupWifiPoint(TWifiPointPresenter& APresenter);

    void Render() override;

    QLineEdit* NameEdit() const { return edtPointName; }
    QLineEdit* PasswordEdit() const { return edtPointPassword; }

protected:
    design::TLayout Design(design::TSize APage, const design::ITextMeasure& AMeasure) const override;

private:
    TWifiPointPresenter& FPresenter;
    QLabel* lbl1 = nullptr;
    QLabel* lbl2 = nullptr;
    QLabel* lbl5 = nullptr;
    QLineEdit* edtPointName = nullptr;
    QLineEdit* edtPointPassword = nullptr;
};
