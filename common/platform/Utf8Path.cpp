#include "platform/Utf8Path.h"

namespace platform {

std::filesystem::path PathFromUtf8(std::string_view AUtf8)
{
    // A char8_t string is UTF-8 on every system, whatever its narrow code page.
    return std::filesystem::path(std::u8string(AUtf8.begin(), AUtf8.end()));
}

std::string PathToUtf8(const std::filesystem::path& APath)
{
    const std::u8string text = APath.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace platform
