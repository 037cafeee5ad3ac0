#pragma once

#include "qt/SetupAddressPage.h"

// The address page for a Wi-Fi client. Main thread.
class TfmSetupWifiParams : public TSetupAddressPage {
public:
    TfmSetupWifiParams() : TSetupAddressPage(akWifi, "ПараметрыWi-Fi") {}
};
