#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/Bytes.h"

using platform::TBytes;

// "05 01 00": two upper-case hex digits a byte, single blanks between; empty for no bytes.
std::string BytesToHex(std::span<const std::uint8_t> AData);
