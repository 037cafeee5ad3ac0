/*
 * Reads the driver's INI file with inih, filling a config from keys of the [driver] section only
 * and failing on a read error, a syntax error or a bad version number.
 */
#include "driver/KassorDriverConfig.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include <fmt/format.h>
#include <ini.h>

#include "core/OrvaneError.h"

namespace {

struct TParseState {
    TKassorDriverConfig* Config;
    std::string Error;
};

// from_chars takes no '+', blanks or trailing text, and negative values are refused here, so "19 "
// or "-1" fails and APart keeps its default.
bool ParseVersionPart(std::string_view AText, std::int32_t& APart)
{
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(AText.data(), AText.data() + AText.size(), value);
    if (ec != std::errc{} || end != AText.data() + AText.size() || value < 0)
        return false;
    APart = value;
    return true;
}

int OnValue(void* AUser, const char* ASection, const char* AName, const char* AValue)
{
    auto& state = *static_cast<TParseState*>(AUser);
    if (std::string_view(ASection) != "driver")
        return 1;
    const std::string_view name(AName);
    auto& config = *state.Config;
    std::int32_t* part = nullptr;
    if (name == "Description")
        config.Description = AValue;
    else if (name == "MajorVersion")
        part = &config.MajorVersion;
    else if (name == "MinorVersion")
        part = &config.MinorVersion;
    else if (name == "Release")
        part = &config.Release;
    else if (name == "Build")
        part = &config.Build;
    // Only the first bad version part is reported; returning 1 keeps inih parsing, and unknown
    // keys are ignored.
    if (part && !ParseVersionPart(AValue, *part) && state.Error.empty())
        state.Error = fmt::format("{}={} не является номером версии", name, AValue);
    return 1;
}

} // namespace

std::optional<TKassorDriverConfig> LoadKassorDriverConfig(const std::string& AFileName)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(AFileName, ec))
        return std::nullopt;

    TKassorDriverConfig config;
    config.FileName = AFileName;
    TParseState state{&config, {}};
    const int rc = ini_parse(AFileName.c_str(), &OnValue, &state);
    if (rc < 0)
        throw EOrvaneError(fmt::format("Не удалось прочитать настройки драйвера ККТ {}", AFileName));
    // The callback never returns 0, so a positive result is the first line inih could not parse; a
    // negative one means the file could not be opened or read.
    if (rc > 0)
        throw EOrvaneError(fmt::format("Ошибка в строке {} настроек драйвера ККТ {}", rc, AFileName));
    if (!state.Error.empty())
        throw EOrvaneError(fmt::format("Ошибка в настройках драйвера ККТ {}: {}", AFileName, state.Error));
    return config;
}
