/*
 * Rebuilds the argument list from the process's UTF-16 command line. CommandLineToArgvW splits it,
 * and each argument is converted to UTF-8. The array the call allocates is released by LocalFree
 * through the unique_ptr's deleter, even if a conversion throws.
 */
#include "platform/CommandLine.h"
#include "platform/WideText_win32.h"

#include <windows.h>
#include <shellapi.h>

#include <memory>

namespace platform {

namespace {

struct TLocalFree {
    void operator()(wchar_t** AArgs) const { LocalFree(AArgs); }
};

} // namespace

std::vector<std::string> ProgramArguments(int AArgc, char** AArgv)
{
    int Count = 0;
    const std::unique_ptr<wchar_t*, TLocalFree> Wide(CommandLineToArgvW(GetCommandLineW(), &Count));
    // The narrow arguments are still better than none.
    if (!Wide)
        return std::vector<std::string>(AArgv, AArgv + AArgc);
    std::vector<std::string> Result;
    for (int I = 0; I < Count; ++I)
        Result.push_back(WideToUtf8(Wide.get()[I]));
    return Result;
}

} // namespace platform
