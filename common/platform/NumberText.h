#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Decimal integers as text, the one parser of both programs. Pure function.
namespace platform {

// A 32-bit integer written in decimal with an optional sign and nothing else; nothing when the text
// is empty, holds anything more, or does not fit.
std::optional<std::int32_t> ParseInt32(std::string_view AText);

} // namespace platform
