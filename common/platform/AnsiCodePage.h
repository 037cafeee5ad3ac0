#pragma once

#include <string>
#include <string_view>

namespace platform {

// "The system's ANSI code page": on Windows the ANSI code page (a Russian Windows: Windows-1251);
// on Linux the charset of the environment's locale (a C or POSIX locale, or one that is not
// installed, counts as UTF-8; the name is then "UTF-8"), read once per process without touching
// the process's own locale.
std::string AnsiCodePageName();

// UTF-8 text to the ANSI code page; characters it cannot represent become '?'.
std::string Utf8ToAnsi(std::string_view AUtf8);

// ANSI code page bytes to UTF-8; bytes that do not decode become U+FFFD.
std::string AnsiToUtf8(std::string_view AAnsi);

} // namespace platform
