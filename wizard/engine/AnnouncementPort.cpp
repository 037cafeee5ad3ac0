/*
 * Holds the process-wide announcement port, starting from TSearchDeviceTCP's default until the
 * setter changes it.
 */
#include "engine/AnnouncementPort.h"

#include "engine/SearchDevice.TCP.h"

namespace {

std::uint16_t GAnnouncementPort = TSearchDeviceTCP::AnnouncementPort;

} // namespace

std::uint16_t AnnouncementPort()
{
    return GAnnouncementPort;
}

void SetAnnouncementPort(std::uint16_t APort)
{
    GAnnouncementPort = APort;
}
