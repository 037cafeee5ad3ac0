#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Dotted IPv4 text to a 32-bit number, first part most significant. A part that is not a
// non-negative decimal number counts as 0; each part keeps its low 8 bits. Fewer than four
// parts raise EFerrolinkError "IP address convert error: " + the text.
std::uint32_t StrToIPv4(std::string_view AText);

// The four bytes of an IPv4 address, first byte first, as dotted text ("192.168.1.10"): what
// inet_ntop writes, without going through printf on the connection path.
std::string IPv4ToStr(const std::array<std::uint8_t, 4>& AAddress);
