#pragma once

#include "qt/SetupAddressPage.h"

// The address page for RNDIS over USB. Main thread.
class TfmSetupRNDISParams : public TSetupAddressPage {
public:
    TfmSetupRNDISParams() : TSetupAddressPage(akRNDIS, "Параметры RNDIS") {}
};
