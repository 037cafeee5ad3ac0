#pragma once

#include <string>

namespace platform {

// The program's file version as "major.minor.release.build", compiled in from the build's
// project version (on Windows the same numbers also go into the version resource).
std::string ProgramVersionText();

} // namespace platform
