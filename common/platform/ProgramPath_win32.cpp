#include "platform/ProgramPath.h"
#include "platform/WideText_win32.h"

#include <windows.h>

namespace platform {

namespace {

constexpr DWORD InitialPathLength = MAX_PATH;

} // namespace

std::string ExecutablePath()
{
    std::wstring Path(InitialPathLength, L'\0');
    for (;;) {
        const DWORD Length = GetModuleFileNameW(nullptr, Path.data(), static_cast<DWORD>(Path.size()));
        if (Length == 0)
            return {};
        // A path that does not fit comes back cut to the buffer, without an error on older systems.
        if (Length < Path.size()) {
            Path.resize(Length);
            return WideToUtf8(Path);
        }
        Path.resize(Path.size() * 2);
    }
}

std::string ExecutableFolder()
{
    const std::string Path = ExecutablePath();
    const auto Delimiter = Path.find_last_of("\\/");
    if (Delimiter == std::string::npos)
        return {};
    return Path.substr(0, Delimiter);
}

char PathDelimiter()
{
    return '\\';
}

} // namespace platform
