/*
 * Supplies the platform's version text and the pointer width in bits as text.
 */
#include "core/VersionInfo.h"

#include <climits>

#include <fmt/format.h>

#include "platform/ProgramVersion.h"

std::string FileVersionText()
{
    return platform::ProgramVersionText();
}

std::string PlatformBitsText()
{
    return fmt::format("{}-bit", sizeof(void*) * CHAR_BIT);
}
