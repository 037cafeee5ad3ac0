#pragma once

#include "qt/SetupAddressPage.h"

// The address page for NCM over USB. Main thread.
class TfmSetupNCMParams : public TSetupAddressPage {
public:
    explicit TfmSetupNCMParams(TAddressPresenter& APresenter) : TSetupAddressPage(APresenter, TStep::stSetupNCMParams)
    {
    }
};
