#include "platform/ProgramPath.h"

#include <string_view>
#include <unistd.h>

namespace platform {

std::string ExecutablePath()
{
    std::string Path(256, '\0');
    for (;;) {
        const ssize_t Length = readlink("/proc/self/exe", Path.data(), Path.size());
        if (Length < 0)
            return {};
        if (static_cast<std::size_t>(Length) < Path.size()) {
            Path.resize(static_cast<std::size_t>(Length));
            return Path;
        }
        // readlink truncates silently: retry with more room until the result fits.
        Path.resize(Path.size() * 2);
    }
}

std::string ExecutableFolder()
{
    const std::string Path = ExecutablePath();
    const auto Slash = Path.rfind('/');
    if (Slash == std::string::npos)
        return {};
    if (Slash == 0)
        return "/";
    return Path.substr(0, Slash);
}

char PathDelimiter()
{
    return '/';
}

} // namespace platform
