#include "driver/KassorComPorts.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "kktlink/SerialRegistry.h"

namespace {

struct TTtyKind {
    std::string_view Prefix;
    std::int32_t FirstComNumber;
};

// Each kind owns a block of numbers; longer prefixes first, so that ttyS does not take ttyUSB.
constexpr std::int32_t PortsPerKind = 100;
constexpr std::array<TTtyKind, 4> TtyKinds{{{"ttyUSB", 101}, {"ttyACM", 201}, {"ttyAMA", 301}, {"ttyS", 1}}};

std::optional<std::int32_t> SmallIndex(std::string_view ADigits)
{
    // No sign, no leading zero (ttyS01 is no device of this kind).
    if (ADigits.empty() || ADigits.size() > 2 || (ADigits.size() > 1 && ADigits.front() == '0'))
        return std::nullopt;
    std::int32_t value = 0;
    for (const char c : ADigits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::optional<std::int32_t> ComNumberOfTty(std::string_view ATtyName)
{
    for (const auto& kind : TtyKinds) {
        if (ATtyName.substr(0, kind.Prefix.size()) != kind.Prefix)
            continue;
        const auto index = SmallIndex(ATtyName.substr(kind.Prefix.size()));
        return index ? std::optional<std::int32_t>(kind.FirstComNumber + *index) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> TtyOfComNumber(std::int32_t AComNumber)
{
    for (const auto& kind : TtyKinds) {
        if (AComNumber >= kind.FirstComNumber && AComNumber < kind.FirstComNumber + PortsPerKind)
            return std::string(kind.Prefix) + std::to_string(AComNumber - kind.FirstComNumber);
    }
    return std::nullopt;
}

bool IsLiveSerialRegistration(std::int32_t AComNumber)
{
    // exists() follows the link: the registration of an ended emulator dangles.
    std::error_code ec;
    return std::filesystem::exists(kktlink::SerialLinkPath(AComNumber), ec);
}

std::optional<std::string> ComPortDevicePath(std::int32_t AComNumber, const std::string& ADeviceFolder)
{
    if (IsLiveSerialRegistration(AComNumber))
        return kktlink::SerialLinkPath(AComNumber);
    const auto tty = TtyOfComNumber(AComNumber);
    if (!tty)
        return std::nullopt;
    return (std::filesystem::path(ADeviceFolder) / *tty).string();
}
