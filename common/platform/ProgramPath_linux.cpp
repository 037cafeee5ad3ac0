/*
 * Finds the executable by reading the /proc/self/exe link, and takes its folder by cutting the
 * path at the last slash.
 */
#include "platform/ProgramPath.h"

#include <string_view>
#include <unistd.h>

namespace platform {

std::string ExecutablePath()
{
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0)
            return {};
        // A length equal to the buffer may be a truncated path, so only a strictly shorter result
        // is taken; 256 bytes read into 256 leads to a retry with 512.
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            return path;
        }
        // readlink truncates silently: retry with more room until the result fits.
        path.resize(path.size() * 2);
    }
}

std::string ExecutableFolder()
{
    const std::string path = ExecutablePath();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    // An executable at the root, such as "/prog", gets "/" as its folder rather than an empty
    // string.
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

char PathDelimiter()
{
    return '/';
}

} // namespace platform
