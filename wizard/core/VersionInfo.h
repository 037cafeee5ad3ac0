#pragma once

#include <string>

// The program's version and word size as the window caption and the driver notice show them.
// Any thread.

// "major.minor.release.build".
std::string FileVersionText();
// "64-bit" in a 64-bit program.
std::string PlatformBitsText();
