#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Small text helpers of the device search: trimming the way the system trims names and numbers,
// whole-number conversion, and single-byte text to UTF-8. Pure functions, safe on any thread.

// AText without leading and trailing blanks and control characters (bytes up to 0x20).
std::string_view TrimText(std::string_view AText);

// A 32-bit integer written in decimal with an optional sign and nothing else; nothing when the
// text is empty, holds anything more, or does not fit.
std::optional<std::int32_t> TextToInt32(std::string_view AText);

// Text of one byte per character, the character code being the byte value, as UTF-8.
std::string SingleByteToUtf8(std::string_view AText);
