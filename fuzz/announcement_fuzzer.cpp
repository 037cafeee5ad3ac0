// Input: one datagram as it reaches the announcement port from anyone on the network. Reading it
// must never fail, whatever its bytes; what it yields must be valid UTF-8 (it reaches the screen,
// the log and JSON), no longer than the datagram allows, and the same on a second reading.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/Announcement.h"
#include "platform/Utf8Text.h"

namespace {

void Require(bool ACondition)
{
    if (!ACondition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
    const std::string_view payload(reinterpret_cast<const char*>(AData), ASize);
    const auto announcement = ParseAnnouncement(payload);
    if (!announcement)
        return 0;
    Require(payload.find("SN") != std::string_view::npos && payload.find("IP") != std::string_view::npos &&
            payload.find("port") != std::string_view::npos);
    Require(platform::IsUtf8(announcement->SerialNumber) && platform::IsUtf8(announcement->IPAddress));
    // One byte becomes at most two bytes of UTF-8.
    Require(announcement->SerialNumber.size() <= 2 * ASize && announcement->IPAddress.size() <= 2 * ASize);
    const auto again = ParseAnnouncement(payload);
    Require(again && again->SerialNumber == announcement->SerialNumber && again->IPAddress == announcement->IPAddress &&
            again->TCPPort == announcement->TCPPort);
    return 0;
}
