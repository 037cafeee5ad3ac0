#pragma once

#include "shell/ParamPage.h"

class QListWidget;

// The device search page. This first form holds the page's place in the wizard: its list of
// found registers stays empty and Next leads to the work type page.
class TfmSearchDevice : public TParamPage {
public:
    TfmSearchDevice();

    void Next() override;

private:
    QListWidget* lvDevices = nullptr;
};
