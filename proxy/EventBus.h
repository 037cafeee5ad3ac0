#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <shared_mutex>
#include <string>
#include <string_view>

// A publish/subscribe bus with named string channels. Delivery is synchronous: every subscriber
// of the channel runs on the posting thread before Post returns.
class TEventBus {
public:
    using THandler = std::function<void(const std::string& AMsg)>;

    // Unsubscribes when it goes out of scope.
    class TSubscription {
    public:
        TSubscription() = default;
        TSubscription(TEventBus* ABus, std::uint64_t AId) : FBus(ABus), FId(AId) {}
        TSubscription(TSubscription&& AOther) noexcept;
        TSubscription& operator=(TSubscription&& AOther) noexcept;
        ~TSubscription();
        void Reset();

    private:
        TEventBus* FBus = nullptr;
        std::uint64_t FId = 0;
    };

    [[nodiscard]] TSubscription Subscribe(const std::string& AChannel, THandler AHandler);
    void Post(const std::string& AChannel, const std::string& AMsg);
    // Whether a Post on AChannel would reach anyone: texts nobody reads need not be made.
    bool HasSubscribers(std::string_view AChannel);

private:
    void Unsubscribe(std::uint64_t AId);

    struct TEntry {
        std::string Channel;
        THandler Handler;
    };
    std::shared_mutex FLock;
    std::map<std::uint64_t, TEntry> FSubscribers;
    // FSubscribers' size, read without the lock: with nobody subscribed (the relay without a
    // log), asking and posting cost a load instead of a lock and a walk.
    std::atomic<std::size_t> FSubscriberCount{0};
    std::uint64_t FNextId = 1;
};

// The process-wide bus.
TEventBus& GlobalEventBus();
