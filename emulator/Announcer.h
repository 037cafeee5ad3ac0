#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <asio.hpp>

#include "RegisterModel.h"

// The register's UDP announcements: "SN:<serial>;IP:<address>; port:<port>" sent to a
// destination (loopback, a broadcast address or another host) at a fixed interval, whenever the
// register is up.
namespace kktemu {

std::string AnnouncementText(const std::string& ASerialNumber, const std::string& AAddress, std::uint16_t APort);

class TAnnouncer {
public:
    // AWhere gives the address and port to announce at the time of each announcement.
    using TWhere = std::function<std::pair<std::string, std::uint16_t>()>;

    TAnnouncer(asio::io_context& AIo, TRegisterModel& AModel, asio::ip::udp::endpoint ADestination,
               std::uint32_t AIntervalMs, TWhere AWhere);

    void Start();
    void Stop();

private:
    void Tick();

    TRegisterModel& FModel;
    asio::ip::udp::endpoint FDestination;
    std::uint32_t FIntervalMs;
    TWhere FWhere;
    asio::ip::udp::socket FSocket;
    asio::steady_timer FTimer;
};

} // namespace kktemu
