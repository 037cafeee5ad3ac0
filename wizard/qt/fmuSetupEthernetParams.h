#pragma once

#include "qt/SetupAddressPage.h"

// The address page for Ethernet. Main thread.
class TfmSetupEthernetParams : public TSetupAddressPage {
public:
    explicit TfmSetupEthernetParams(TAddressPresenter& APresenter)
        : TSetupAddressPage(APresenter, TStep::stSetupEthernetParams)
    {
    }
};
