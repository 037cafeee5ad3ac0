#include "platform/CommandLine.h"

namespace platform {

std::vector<std::string> ProgramArguments(int AArgc, char** AArgv)
{
    // Linux hands the bytes over as they were given; UTF-8 in a UTF-8 locale.
    return std::vector<std::string>(AArgv, AArgv + AArgc);
}

} // namespace platform
