#pragma once

#include "qt/ParamPage.h"

class QLabel;
class QLineEdit;

// The Wi-Fi network page: the name and password of the network the register joins or, as an
// access point, offers; read from the register on each visit. Main thread.
class TfmSetupWifiPoint : public TParamPage {
public:
    TfmSetupWifiPoint();

    void FormShow() override;
    void Next() override;

    QLineEdit* NameEdit() const { return edtPointName; }
    QLineEdit* PasswordEdit() const { return edtPointPassword; }

private:
    QLabel* lbl1 = nullptr;
    QLabel* lbl2 = nullptr;
    QLabel* lbl5 = nullptr;
    QLineEdit* edtPointName = nullptr;
    QLineEdit* edtPointPassword = nullptr;
};
