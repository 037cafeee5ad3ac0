/*
 * Runs a UDP receive loop on a background thread with asio. Activate binds the socket, arms one
 * receive and starts a thread running the io_context. Each completion hands the datagram to the
 * handler and then arms the next receive, so receives never overlap and the buffer is reused.
 * Deactivate stops the context, joins the thread, then closes and drops the state.
 */
#include "engine/AnnouncementListener.h"

#include <array>
#include <thread>

#include <asio.hpp>
#include <fmt/format.h>

#include "core/OrvaneError.h"

namespace {

// Announcements are short texts; longer datagrams are cut to this size.
constexpr std::size_t ReceiveBufferSize = 8192;

} // namespace

struct TAnnouncementListener::TState {
    asio::io_context Io;
    asio::ip::udp::socket Socket{Io};
    asio::ip::udp::endpoint Sender;
    std::array<char, ReceiveBufferSize> Buffer{};
    std::thread Thread;
};

TAnnouncementListener::TAnnouncementListener(std::uint16_t APort, THandler AHandler)
    : FPort(APort), FHandler(std::move(AHandler))
{
}

TAnnouncementListener::~TAnnouncementListener()
{
    Deactivate();
}

void TAnnouncementListener::Activate()
{
    if (FState)
        return;
    auto state = std::make_unique<TState>();
    asio::error_code ec;
    state->Socket.open(asio::ip::udp::v4(), ec);
    if (!ec)
        state->Socket.bind({asio::ip::address_v4::any(), FPort}, ec);
    // On failure the new state is dropped without being stored, so the listener stays inactive and
    // Activate can be tried again.
    if (ec)
        throw EOrvaneError(fmt::format("Не удалось открыть UDP-порт {}: {}", FPort, ec.message()));
    FState = std::move(state);
    // The receive is armed before the thread starts, so run has pending work and does not return
    // at once.
    Receive();
    FState->Thread = std::thread([this] { FState->Io.run(); });
}

void TAnnouncementListener::Receive()
{
    FState->Socket.async_receive_from(asio::buffer(FState->Buffer), FState->Sender,
                                      [this](const asio::error_code& AError, std::size_t ASize) {
                                          // Aborted ends the chain without rearming; other errors
                                          // skip the handler but still rearm.
                                          if (AError == asio::error::operation_aborted)
                                              return;
                                          if (!AError)
                                              FHandler(std::string_view(FState->Buffer.data(), ASize));
                                          Receive();
                                      });
}

void TAnnouncementListener::Deactivate()
{
    if (!FState)
        return;
    FState->Io.stop();
    // Joining after stop means no handler is running when the socket is closed and the state
    // freed.
    FState->Thread.join();
    asio::error_code ignored;
    FState->Socket.close(ignored);
    FState.reset();
}

bool TAnnouncementListener::Active() const
{
    return FState != nullptr;
}

std::uint16_t TAnnouncementListener::Port() const
{
    return FState ? FState->Socket.local_endpoint().port() : FPort;
}
