#pragma once

#include "flow/SelectWorkTypePresenter.h"
#include "qt/ParamPage.h"

class QFrame;
class QLabel;
class QPlainTextEdit;
class TChoiceList;

// The work type page: the chosen register (description, serial number, firmware), the interfaces
// its family can use, and what they need. Main thread.
class TfmSelectWorkType : public TParamPage {
public:
    explicit TfmSelectWorkType(TSelectWorkTypePresenter& APresenter);

    void Render() override;

    TChoiceList* List() const { return listBox; }
    QPlainTextEdit* Explanation() const { return memInfo; }
    QLabel* DeviceLabel() const { return lblDevice; }
    QLabel* FirmwareLabel() const { return lblFirmware; }

protected:
    // The list centred; the texts in one column, wide enough for the explanation's lines.
    design::TLayout Design(design::TSize APage, const design::ITextMeasure& AMeasure) const override;

private:
    TSelectWorkTypePresenter& FPresenter;
    QLabel* lblDevice = nullptr;
    QLabel* lblFirmware = nullptr;
    QFrame* bvl = nullptr;
    QLabel* lblInfo = nullptr;
    TChoiceList* listBox = nullptr;
    QPlainTextEdit* memInfo = nullptr;
};
