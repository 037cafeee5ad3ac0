#pragma once

#include "qt/ParamPage.h"

class QFrame;
class QLabel;
class QPlainTextEdit;
class TChoiceList;

// The work type page: shows the chosen register (description, serial number, firmware), offers the
// interfaces its family can use and records the choice in Controller().WorkType. Main thread.
class TfmSelectWorkType : public TParamPage {
public:
    TfmSelectWorkType();

    void OnPageShow() override;
    void Next() override;

    TChoiceList* List() const { return listBox; }
    QPlainTextEdit* Explanation() const { return memInfo; }
    QLabel* DeviceLabel() const { return lblDevice; }
    QLabel* FirmwareLabel() const { return lblFirmware; }

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    // Raises when the register has no Wi-Fi module.
    void CheckWifiModule();

    QLabel* lblDevice = nullptr;
    QLabel* lblFirmware = nullptr;
    QFrame* bvl = nullptr;
    QLabel* lblInfo = nullptr;
    TChoiceList* listBox = nullptr;
    QPlainTextEdit* memInfo = nullptr;
};
