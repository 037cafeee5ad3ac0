#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DeviceIdentity.h"
#include "SettingsTables.h"
#include "kktlink/RegisterTables.h"
#include "platform/IPv4Text.h"

// Which network links the register brings up when it starts, read from its settings tables the
// way its device family reads them.
namespace kktemu {

// Addresses as text: the one parser both programs share.
using platform::IPv4Text;
using platform::ParseIPv4;
using platform::TIPv4;

// The number of leading one bits of a mask (255.255.255.0 gives 24).
int PrefixLength(const TIPv4& AMask);

enum class TNetworkKind { nkEthernet, nkNCM, nkRNDIS, nkWifiClient, nkWifiAccessPoint };

// "Ethernet", "NCM", "RNDIS", "Wi-Fi", "Wi-Fi access point".
std::string_view NetworkKindName(TNetworkKind AKind);
bool IsUsbNetwork(TNetworkKind AKind);

// One network interface of the register with its settings as the tables held them at its start.
struct TNetworkLink {
    TNetworkKind Kind = TNetworkKind::nkEthernet;
    int Row = 1;                                  // its row of table 16
    bool Static = true;                           // table 16 field 1
    TIPv4 Address{};                              // table 16 fields 3-6
    TIPv4 Mask{};                                 // table 16 fields 11-14
    std::uint16_t Port = kktlink::DefaultTcpPort; // table 21 field 4
    std::string AccessPoint;                      // Wi-Fi only: table 21 fields 7 and 8
    std::string Password;

    friend bool operator==(const TNetworkLink&, const TNetworkLink&) = default;
};

struct TLinkPlan {
    bool NetworkEnabled = true;      // table 21 field 3; off: the serial line only
    std::vector<TNetworkLink> Links; // in the order Ethernet, USB, Wi-Fi

    const TNetworkLink* Find(TNetworkKind AKind) const;
};

// Table 21 row 1 selects the links:
//   field 3: 0 no network at all, 1 network;
//   NXP: field 9 = 1 RNDIS, any other value Ethernet; both on row 1 of table 16;
//   MH: field 1 = 0 NCM, 7 RNDIS, 5 Ethernet, any other value no network; row 1;
//   W: Ethernet on row 1 always; field 9 = 1 NCM or 2 RNDIS on row 2; field 6 = 1 or 2 a Wi-Fi
//      client on row 3, 3 a Wi-Fi access point;
//   any other register: Ethernet on row 1.
TLinkPlan SelectLinks(const TSettingsTables& ATables, TDeviceFamily AFamily);

} // namespace kktemu
