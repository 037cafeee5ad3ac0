#pragma once

#include <cstdint>

#include "driver/KassorLink.h"

// Opens COM<AComNumber> (a registered emulated line or a terminal device, setup/KassorComPorts.h)
// as a raw line at the speed of the driver's baud-rate code ABaudCode (0 = 2400 ... 9 = 921600 bit/s).
TLinkOpenResult OpenKassorSerialLink(std::int32_t AComNumber, std::int32_t ABaudCode);
