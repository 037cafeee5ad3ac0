#pragma once

#include "qt/ParamPage.h"

class QLabel;
class TChoiceList;

// The Wi-Fi mode page: the four modes with the register's current one selected; the choice goes
// to Controller().WiFiMode and decides the next page. Main thread.
class TfmSelectWifiMode : public TParamPage {
public:
    TfmSelectWifiMode();

    void OnPageShow() override;
    void Next() override;

    TChoiceList* List() const { return listBox; }

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    QLabel* lblInfo = nullptr;
    TChoiceList* listBox = nullptr;
};
