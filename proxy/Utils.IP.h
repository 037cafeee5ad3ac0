#pragma once

#include <cstdint>
#include <string_view>

// Dotted IPv4 text to a 32-bit number, first part most significant. A part that is not a
// non-negative decimal number counts as 0; each part keeps its low 8 bits. Fewer than four
// parts raise EFerrolinkError "IP address convert error: " + the text.
std::uint32_t StrToIPv4(std::string_view AText);
