/*
 * Maps family names to the enum and back, and builds the factory identity of each family.
 * FamilyByName gives nothing for any other name, so callers must check its result or restrict the
 * input first. FamilyName returns "unknown" after the switch, so even a value outside the enum
 * yields text. DefaultIdentity starts from TDeviceIdentity's defaults and overrides them per
 * family. Only the W family sets the Wi-Fi module and its own numbers for the three server tables;
 * the others keep the defaults taken from kktlink.
 */
#include "DeviceIdentity.h"

namespace kktemu {

std::optional<TDeviceFamily> FamilyByName(std::string_view AName)
{
    // Matching is exact and case-sensitive: "W" or "NXP" gives nothing.
    if (AName == "nxp")
        return TDeviceFamily::dfNXP;
    if (AName == "mh")
        return TDeviceFamily::dfMH;
    if (AName == "w")
        return TDeviceFamily::dfW;
    if (AName == "unknown")
        return TDeviceFamily::dfUnknown;
    return std::nullopt;
}

std::string_view FamilyName(TDeviceFamily AFamily)
{
    switch (AFamily) {
    case TDeviceFamily::dfNXP:
        return "nxp";
    case TDeviceFamily::dfMH:
        return "mh";
    case TDeviceFamily::dfW:
        return "w";
    case TDeviceFamily::dfUnknown:
        break;
    }
    return "unknown";
}

TDeviceIdentity DefaultIdentity(TDeviceFamily AFamily)
{
    TDeviceIdentity id;
    id.Family = AFamily;
    switch (AFamily) {
    case TDeviceFamily::dfNXP:
        id.ModelCode = 42;
        id.UIN = "420001234";
        id.SerialNumber = "0010612345678";
        id.Description = "ККТ Vantrel-42 (эмулятор)";
        id.FirmwareVersion = "1.8.3";
        id.FirmwareDate = {2022, 6, 14};
        id.FirmwareBuild = 1185;
        break;
    case TDeviceFamily::dfMH:
        id.ModelCode = 142;
        id.UIN = "1420005678";
        id.SerialNumber = "0020698765432";
        id.Description = "ККТ Vantrel-142 (эмулятор)";
        id.FirmwareVersion = "2.1.0";
        id.FirmwareDate = {2023, 3, 2};
        id.FirmwareBuild = 2047;
        break;
    case TDeviceFamily::dfW:
        // Characters 6 to 9 of the serial number read 7701.
        id.ModelCode = 200;
        id.UIN = "2000009012";
        id.SerialNumber = "00001770100042";
        id.Description = "ККТ Vantrel-W (эмулятор)";
        id.FirmwareVersion = "3.0.5";
        id.FirmwareDate = {2024, 2, 20};
        id.FirmwareBuild = 3105;
        id.HasWifiModule = true;
        id.OfdServerTable = 25;
        id.KeyServerTable = 26;
        id.OfdExchangeTable = 27;
        break;
    case TDeviceFamily::dfUnknown:
        id.ModelCode = 77;
        id.UIN = "770003456";
        id.SerialNumber = "0030655555555";
        id.Description = "ККТ Vantrel-77 (эмулятор)";
        id.FirmwareVersion = "0.9.1";
        id.FirmwareDate = {2021, 1, 10};
        id.FirmwareBuild = 901;
        break;
    }
    return id;
}

} // namespace kktemu
