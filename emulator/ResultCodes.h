#pragma once

#include <cstdint>
#include <string>

// The register's result codes and their descriptions (kktlink/PROTOCOL.md, "Result codes of the register").
namespace kktemu {

enum TResultCode : std::int32_t {
    rcOk = 0,
    rcUnknownCommand = 1,
    rcBadLength = 2,
    rcBadPassword = 3,
    rcBadTable = 4,
    rcBadRow = 5,
    rcBadField = 6,
    rcBadValueType = 7,
    rcValueOutOfRange = 8,
    rcFieldReadOnly = 9,
    rcBadModelParam = 10,
    rcBadDate = 11,
    rcBadTime = 12,
    rcDateMismatch = 13,
    rcWrongMode = 14,
    rcBadCharacters = 15, // a string that is not UTF-8
    rcSettingsDamaged = 116,
    rcSettingsMemoryError = 120,
    rcSettingsUninitialised = 121,
    rcResetIncomplete = 147,
};

// The description of any code; codes outside the table read "Ошибка устройства <code>".
std::string ResultDescription(std::int32_t ACode);

} // namespace kktemu
