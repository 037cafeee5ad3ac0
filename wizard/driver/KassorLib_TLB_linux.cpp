// Which driver counts as installed on Linux: the emulator driver, when its configuration file
// is present.
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "core/OrvaneError.h"
#include "driver/KassorBackend.h"
#include "driver/KassorDriverConfig.h"
#include "driver/KassorEmulatorBackend.h"

namespace {

constexpr const char* ConfigVariable = "KASSOR_DRIVER_CONF";
constexpr const char* DefaultConfigFile = "/etc/vantrel/kassor.conf";

std::string ConfigFileName()
{
    const char* overridden = std::getenv(ConfigVariable);
    // An unset or empty KASSOR_DRIVER_CONF falls back to the default path; any non-empty value is
    // used as given.
    return overridden && *overridden ? overridden : DefaultConfigFile;
}

} // namespace

std::unique_ptr<IKassorBackend> CreateKassorBackend()
{
    const auto fileName = ConfigFileName();
    const auto config = LoadKassorDriverConfig(fileName);
    // An empty result from LoadKassorDriverConfig is reported as the driver not being installed,
    // naming the file that was tried.
    if (!config)
        throw EOrvaneError(fmt::format("Драйвер ККТ не установлен: нет файла {}", fileName));
    return std::make_unique<TKassorEmulatorBackend>(*config);
}
