/*
 * Sends a fixed announcement text as a UDP datagram at a steady interval for as long as the socket
 * stays open. The text is formatted once, at construction. Start makes the socket, in the link's
 * namespace when one is given, allows broadcast and sends the first datagram at once; each Tick
 * then re-arms the timer. The wait holds only a weak reference, so a destroyed announcer, a
 * cancelled timer or a socket closed by Stop ends the cycle.
 */
#include "Announcer.h"

#include <chrono>
#include <netinet/in.h>

#include <fmt/format.h>

namespace kktemu {

std::string AnnouncementText(const std::string& ASerialNumber, const std::string& AAddress, std::uint16_t APort)
{
    return fmt::format("SN:{};IP:{}; port:{}", ASerialNumber, AAddress, APort);
}

TAnnouncer::TAnnouncer(asio::io_context& AIo, TRegisterModel& AModel, asio::ip::udp::endpoint ADestination,
                       std::uint32_t AIntervalMs, std::string AAddress, std::uint16_t APort,
                       std::shared_ptr<TNetns> ANetns)
    : FModel(AModel),
      FDestination(std::move(ADestination)),
      FIntervalMs(AIntervalMs),
      FText(AnnouncementText(AModel.Identity().SerialNumber, AAddress, APort)),
      FNetns(std::move(ANetns)),
      FSocket(AIo),
      FTimer(AIo)
{
}

void TAnnouncer::Start()
{
    const auto protocol = FDestination.protocol();
    if (FNetns)
        FSocket.assign(protocol, FNetns->Socket(protocol.family(), SOCK_DGRAM, IPPROTO_UDP));
    else
        FSocket.open(protocol);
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
        asio::error_code ec;
        // Send errors are ignored: a lost datagram is simply followed by the next one on the
        // following tick.
        FSocket.send_to(asio::buffer(FText), FDestination, 0, ec);
    }
    FTimer.expires_after(std::chrono::milliseconds(FIntervalMs));
    FTimer.async_wait([weak = weak_from_this()](const asio::error_code& AError) {
        if (const auto self = weak.lock(); self && !AError && self->FSocket.is_open())
            self->Tick();
    });
}

} // namespace kktemu
