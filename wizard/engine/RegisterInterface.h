#pragma once

#include <cstdint>

#include "core/untController.h"
#include "driver/KassorLib_TLB.h"

// What a register's tables say about the network link it works on, read the way the wizard's own
// routines read them: which interface its communication table selects, and the SOCKS5 proxy of
// that interface's network row. Only reads. The routines work on the driver they are given, on
// the thread that uses it.

// The selectors of the communication table (table 21, row 1) that decide the register's links.
struct TInterfaceSelectors {
    std::int32_t Network = 0;    // 0 no network at all
    std::int32_t Interface = 0;  // MH registers
    std::int32_t UsbNetwork = 0; // NXP and W registers
    std::int32_t WifiMode = 0;   // W registers
};

// The work type whose link the selectors start on a register of ADevice; wtUnknown when they
// start none. A W register keeps Ethernet beside its other links: its USB network counts first,
// then a Wi-Fi link, and Ethernet only when neither is selected.
TWorkType SelectedWorkType(TDeviceType ADevice, const TInterfaceSelectors& ASelectors);

// The selectors as the register holds them (the fields its family uses; the others stay 0).
TInterfaceSelectors ReadInterfaceSelectors(TKassor& ADriver, TDeviceType ADevice);

struct TProxySettings {
    bool Enabled = false;
    TIPAddress Address{};
    std::int32_t Port = 0;
};

// The proxy fields of the network row of AController's device and work type.
TProxySettings ReadProxySettings(TKassor& ADriver, const TController& AController);
