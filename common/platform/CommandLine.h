#pragma once

#include <string>
#include <vector>

// The program's command-line arguments as UTF-8 text, the program's name first. On Windows the
// narrow argv of main is in the ANSI code page and loses what that cannot hold, so the arguments
// are taken from the system's UTF-16 command line instead. Any thread.
namespace platform {

std::vector<std::string> ProgramArguments(int AArgc, char** AArgv);

} // namespace platform
