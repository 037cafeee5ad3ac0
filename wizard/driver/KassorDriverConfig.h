#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The configuration that makes the emulator driver "installed" on a machine: an INI file
//   [driver]
//   Description=...        the driver's DriverDescription
//   MajorVersion=5         DriverMajorVersion, DriverMinorVersion, DriverRelease, DriverBuild
//   MinorVersion=19
//   Release=0
//   Build=1100
// Every key is optional; a missing one keeps the default below.
struct TKassorDriverConfig {
    std::string FileName;
    std::string Description = "Драйвер ККТ Vantrel для Linux (эмулятор)";
    std::int32_t MajorVersion = 5;
    std::int32_t MinorVersion = 19;
    std::int32_t Release = 0;
    std::int32_t Build = 1100;
};

// The configuration in AFileName; nothing when there is no such file. A file that exists but
// cannot be read, or holds a version part that is not a whole number, raises EOrvaneError.
std::optional<TKassorDriverConfig> LoadKassorDriverConfig(const std::string& AFileName);
