#pragma once

#include <string>

namespace platform {

// Full path of the running executable.
std::string ExecutablePath();
// Folder of the running executable, without a trailing delimiter.
std::string ExecutableFolder();
// The platform's path delimiter ('/' or '\\').
char PathDelimiter();

} // namespace platform
