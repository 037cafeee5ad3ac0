#pragma once

#include <string>
#include <string_view>

// Text from outside (a register, a driver, the operating system, the network, a file) made valid
// UTF-8 before anything of ours keeps it, shows it, logs it or writes it as JSON. Pure functions,
// any thread.
namespace platform {

// True when AText is well-formed UTF-8: no stray or cut-short sequence, no overlong form, no
// surrogate, nothing beyond U+10FFFF.
bool IsUtf8(std::string_view AText);

// AText with each maximal ill-formed subsequence replaced by one U+FFFD (the practice the Unicode
// standard recommends, and what the screens' own decoders show); well-formed text comes back as
// it is.
std::string ValidUtf8(std::string_view AText);

} // namespace platform
