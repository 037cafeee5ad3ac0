#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kktlink/LinkProtocol.h"
#include "kktlink/RegisterTables.h"

// Who the emulated register is: its hardware family and everything that follows from it.
namespace kktemu {

// The families the wizard tells apart by UIN and serial number: NXP and MH by the model number
// at the front of the UIN, W by marks inside the serial number, and any other register.
enum class TDeviceFamily { dfNXP, dfMH, dfW, dfUnknown };

std::optional<TDeviceFamily> FamilyByName(std::string_view AName); // "nxp", "mh", "w", "unknown"
std::string_view FamilyName(TDeviceFamily AFamily);

struct TDeviceIdentity {
    TDeviceFamily Family = TDeviceFamily::dfW;
    std::string UIN; // model number followed by seven characters
    std::string SerialNumber;
    std::string Description;
    std::int32_t ModelCode = 0;
    std::string FirmwareVersion;
    kktlink::TDate FirmwareDate;
    std::int32_t FirmwareBuild = 0;
    bool HasWifiModule = false;
    // Model parameters 72, 73 and 75: the numbers of the tables they name.
    std::int32_t OfdServerTable = kktlink::ntOfdServer;
    std::int32_t KeyServerTable = kktlink::ntKeyServer;
    std::int32_t OfdExchangeTable = kktlink::ntOfdExchange;
};

// A register of the family as it leaves the factory.
TDeviceIdentity DefaultIdentity(TDeviceFamily AFamily);

} // namespace kktemu
