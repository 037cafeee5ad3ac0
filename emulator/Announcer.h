#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <asio.hpp>

#include "Netns.h"
#include "RegisterModel.h"

// The register's UDP announcements of one network link: "SN:<serial>;IP:<address>; port:<port>"
// sent to a destination (loopback, a broadcast address, an address in another namespace) at a
// fixed interval, whenever the register is up.
namespace kktemu {

std::string AnnouncementText(const std::string& ASerialNumber, const std::string& AAddress, std::uint16_t APort);

// Kept in a std::shared_ptr: a timer that fires as the announcer goes must find it gone.
class TAnnouncer : public std::enable_shared_from_this<TAnnouncer> {
public:
    // ANetns: the namespace of the link, where the datagrams leave from; empty: the emulator's own.
    TAnnouncer(asio::io_context& AIo, TRegisterModel& AModel, asio::ip::udp::endpoint ADestination,
               std::uint32_t AIntervalMs, std::string AAddress, std::uint16_t APort,
               std::shared_ptr<TNetns> ANetns = nullptr);

    // Throws std::system_error when no socket can be made.
    void Start();
    void Stop();

private:
    void Tick();

    TRegisterModel& FModel;
    asio::ip::udp::endpoint FDestination;
    std::uint32_t FIntervalMs;
    std::string FText;
    std::shared_ptr<TNetns> FNetns;
    asio::ip::udp::socket FSocket;
    asio::steady_timer FTimer;
};

} // namespace kktemu
