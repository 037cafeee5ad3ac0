#pragma once

#include "qt/SetupAddressPage.h"

// The address page for RNDIS over USB. Main thread.
class TfmSetupRNDISParams : public TSetupAddressPage {
public:
    explicit TfmSetupRNDISParams(TAddressPresenter& APresenter)
        : TSetupAddressPage(APresenter, TStep::stSetupRNDISParams)
    {
    }
};
