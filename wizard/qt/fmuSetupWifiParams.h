#pragma once

#include "qt/SetupAddressPage.h"

// The address page for the Wi-Fi network's addresses. Main thread.
class TfmSetupWifiParams : public TSetupAddressPage {
public:
    explicit TfmSetupWifiParams(TAddressPresenter& APresenter) : TSetupAddressPage(APresenter, TStep::stSetupWifiParams)
    {
    }
};
