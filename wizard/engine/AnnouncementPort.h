#pragma once

#include <cstdint>

// The UDP port on which the wizard's windows take registers' announcements: 16327, unless a test
// or the tour, which run beside other searches on one machine, chose another. Set it before the
// main window is made; main thread.

std::uint16_t AnnouncementPort();
void SetAnnouncementPort(std::uint16_t APort);
