#pragma once

// A dotted unit name of the system's own naming: the printer's date and time records.

#include <cstdint>

// The 3-byte date and time records of the device protocol.
struct TPrinterDate {
    std::uint8_t Day = 0;
    std::uint8_t Month = 0;
    std::uint8_t Year = 0;
    bool operator==(const TPrinterDate&) const = default;
};

struct TPrinterTime {
    std::uint8_t Hour = 0;
    std::uint8_t Min = 0;
    std::uint8_t Sec = 0;
    bool operator==(const TPrinterTime&) const = default;
};
