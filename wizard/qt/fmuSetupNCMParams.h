#pragma once

#include "qt/SetupAddressPage.h"

// The address page for NCM over USB. Main thread.
class TfmSetupNCMParams : public TSetupAddressPage {
public:
    TfmSetupNCMParams() : TSetupAddressPage(akNCM, "Параметры NCM") {}
};
