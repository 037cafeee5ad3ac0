/*
 * Builds the path of a serial line's registration link: the folder from VANTREL_SERIAL_DIR when
 * set and not empty, else /run/vantrel/serial, plus "COM" and the number, e.g. COM3.
 */
#include "SerialRegistry.h"

#include <cstdlib>
#include <filesystem>

namespace kktlink {

std::string SerialFolder()
{
    const char* folder = std::getenv("VANTREL_SERIAL_DIR");
    return folder && *folder ? folder : "/run/vantrel/serial";
}

std::string SerialLinkPath(int AComNumber)
{
    return (std::filesystem::path(SerialFolder()) / ("COM" + std::to_string(AComNumber))).string();
}

} // namespace kktlink
