#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

// Listens for UDP datagrams on one port of every local IPv4 address and hands each datagram's
// bytes to a handler on a thread of its own. Activate and Deactivate belong to one controlling
// thread; once Deactivate has returned, no handler call runs or will run.
class TAnnouncementListener {
public:
    using THandler = std::function<void(std::string_view APayload)>;

    TAnnouncementListener(std::uint16_t APort, THandler AHandler);
    ~TAnnouncementListener();
    TAnnouncementListener(const TAnnouncementListener&) = delete;
    TAnnouncementListener& operator=(const TAnnouncementListener&) = delete;

    // Binds the port (0: any free one) and starts listening; raises EOrvaneError when the port
    // cannot be bound. Does nothing while active.
    void Activate();
    void Deactivate();
    bool Active() const;
    // The port bound while active; the configured one otherwise.
    std::uint16_t Port() const;

private:
    struct TState;
    // Arms the next receive; runs on the listener's thread after the first.
    void Receive();

    std::uint16_t FPort;
    THandler FHandler;
    std::unique_ptr<TState> FState;
};
