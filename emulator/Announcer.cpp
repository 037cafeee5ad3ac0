#include "Announcer.h"

#include <chrono>

#include <fmt/format.h>

namespace kktemu {

std::string AnnouncementText(const std::string& ASerialNumber, const std::string& AAddress, std::uint16_t APort)
{
    return fmt::format("SN:{};IP:{}; port:{}", ASerialNumber, AAddress, APort);
}

TAnnouncer::TAnnouncer(asio::io_context& AIo, TRegisterModel& AModel, asio::ip::udp::endpoint ADestination,
                       std::uint32_t AIntervalMs, TWhere AWhere)
    : FModel(AModel), FDestination(std::move(ADestination)), FIntervalMs(AIntervalMs), FWhere(std::move(AWhere)),
      FSocket(AIo), FTimer(AIo)
{
}

void TAnnouncer::Start()
{
    FSocket.open(FDestination.protocol());
    FSocket.set_option(asio::socket_base::broadcast(true));
    Tick();
}

void TAnnouncer::Stop()
{
    FTimer.cancel();
    asio::error_code ec;
    FSocket.close(ec);
}

void TAnnouncer::Tick()
{
    // A register that is restarting says nothing; it announces itself again once it is back.
    if (!FModel.Rebooting()) {
        const auto [address, port] = FWhere();
        const auto text = AnnouncementText(FModel.Identity().SerialNumber, address, port);
        asio::error_code ec;
        FSocket.send_to(asio::buffer(text), FDestination, 0, ec);
    }
    FTimer.expires_after(std::chrono::milliseconds(FIntervalMs));
    FTimer.async_wait([this](const asio::error_code& AError) {
        if (!AError)
            Tick();
    });
}

} // namespace kktemu
