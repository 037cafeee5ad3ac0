#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/SearchDevice.Types.h"
#include "kktlink/RegisterTables.h"

// The wizard's controller and its records: everything the pages collect, the device families and
// what each can be set up for, the factory defaults of an interface.

enum TWorkType : std::uint8_t { wtNCM, wtRNDIS, wtEthernet, wtWifi, wtUnknown };
enum TDeviceType : std::uint8_t { dtNXP, dtMH, dtW, dtUnknown };
enum TInterfaceType : std::uint8_t { itNCM, itRNDIS };

// The work types' names, listed once: the title the pages, the adapter kinds and the messages show
// ("NCM"), and the key orvane-cli takes and prints ("ncm").
struct TWorkTypeName {
    TWorkType Type;
    const char* Title;
    const char* Key;
};

inline constexpr std::array WorkTypeNames{
    TWorkTypeName{wtNCM, "NCM", "ncm"},
    TWorkTypeName{wtRNDIS, "RNDIS", "rndis"},
    TWorkTypeName{wtEthernet, "Ethernet", "ethernet"},
    TWorkTypeName{wtWifi, "Wi-Fi", "wifi"},
};

// "NCM", …, "Wi-Fi"; empty for wtUnknown.
const char* WorkTypeTitle(TWorkType AType);
// "ncm", …, "wifi"; "unknown" for wtUnknown.
const char* WorkTypeKey(TWorkType AType);
// The work type whose key is AKey; none for any other text.
std::optional<TWorkType> WorkTypeOfKey(std::string_view AKey);

// The Wi-Fi modes as the register stores them.
constexpr std::int32_t WiFiModeOff = kktlink::wmOff;
constexpr std::int32_t WiFiModePowerSaving = kktlink::wmPowerSaving;
constexpr std::int32_t WiFiModeNoPowerSaving = kktlink::wmNoPowerSaving;
constexpr std::int32_t WiFiModeAccessPoint = kktlink::wmAccessPoint;

// The four octets of an IPv4 address in written order.
using TIPAddress = std::array<std::uint8_t, 4>;

struct TInterfaceParams {
    bool isStatic = false;
    bool SocksEnabled = false;
    TIPAddress IP{};
    TIPAddress Mask{};
    TIPAddress Gateway{}; // for NCM and RNDIS the PC's own address on the USB adapter
    std::string PointName;
    std::string PointPassword;
};

struct TDeviceParamsRec {
    std::string UIN;
    std::string FirmwareVer;
    std::chrono::year_month_day FirmwareDate{};
    std::int32_t FirmwareBuild = 0;
    std::string SerialNumber;
    TInterfaceType CurrentInterfaceType = itNCM;

    // The UIN without its last seven characters as a number; 100000 when that is no number.
    std::int32_t ModelCode() const;
    bool IsNXPModel() const;
    bool IsMHModel() const;
    bool IsWModel() const;
    TDeviceType GetDeviceType() const;
    bool IsSupported() const;
};

// Stores the factory defaults; the Wi-Fi network name and password are kept.
void DefaultInterfaceParams(TInterfaceParams& AParams);
TIPAddress MakeIPAddress(std::uint8_t A1, std::uint8_t A2, std::uint8_t A3, std::uint8_t A4);
std::string IPAddressToStr(const TIPAddress& AAddress);
// "192.168.137.1" → its octets: four decimal numbers 0..255 of at most three digits, without a
// sign, blanks or leading zeros; nothing for any other text.
std::optional<TIPAddress> StrToIPAddress(std::string_view AText);
// A date as the register's firmware date is shown: "dd.mm.yyyy".
std::string DateText(const std::chrono::year_month_day& ADate);

// The interfaces a register of AType can be set up for, in the order the work type page offers
// them; none for an unknown family.
std::vector<TWorkType> OfferedWorkTypes(TDeviceType AType);

// What the pages collect and what was read from the register, handed by whoever owns a run of the
// wizard to the pages and to the setup task, which works on a copy. A plain record: no lock, one
// thread at a time.
class TController {
public:
    TController();

    // "NCM", "RNDIS" or "Ethernet" by WorkType; empty for the others.
    std::string AdapterType() const;
    // The interface parameters WorkType sets up (Wi-Fi's for any other work type).
    TInterfaceParams& WorkTypeParams();
    const TInterfaceParams& WorkTypeParams() const;

    bool IsOFDSettingMode = false;
    std::string SerialNumber;
    std::string IP;
    bool DHCP = false;
    std::int32_t TCPPort = 0;
    TSearchDeviceRec DeviceConnectionParams;
    TDeviceParamsRec DeviceParams;
    TWorkType WorkType = wtUnknown;
    TInterfaceParams RNDISParams;
    TInterfaceParams NCMParams;
    TInterfaceParams EthernetParams;
    TInterfaceParams WifiParams;
    std::int32_t WiFiMode = WiFiModeOff;
};

// The one controller of the process, made on first use and kept until the process ends: the
// program's owner of a run hands it on (the main window, orvane-cli); nothing below reaches for it.
TController& Controller();
