#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// IPv4 addresses as text, the one parser of both programs: dotted decimal as inet_pton takes it
// (four parts of one to three digits, each 0..255, no leading zeros, no sign, nothing around
// them). Portable, so that it builds where there is no BSD socket header. Pure functions.
namespace platform {

// The four octets in written order.
using TIPv4 = std::array<std::uint8_t, 4>;

std::optional<TIPv4> ParseIPv4(std::string_view AText);
// "a.b.c.d".
std::string IPv4Text(const TIPv4& AAddress);

} // namespace platform
