#pragma once

#include <cstdint>
#include <string>

#include "driver/KassorLink.h"

// Opens a link to a register over TCP: AAddress is a numeric IPv4 or IPv6 address; the
// connection is made within ATimeoutMs.
TLinkOpenResult OpenKassorTcpLink(const std::string& AAddress, std::int32_t APort, std::uint32_t ATimeoutMs);
