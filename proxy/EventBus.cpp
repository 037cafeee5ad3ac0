/*
 * Keeps subscribers in a map ordered by id and guarded by a shared mutex. Subscribe adds an entry
 * under a fresh id and returns a move-only TSubscription, whose Reset or destruction removes that
 * entry again. Post and HasSubscribers walk the map under a shared lock. An atomic copy of the
 * map's size, stored after every change, lets both return without locking when nobody is
 * subscribed.
 */
#include "EventBus.h"

#include <mutex>
#include <utility>
#include <vector>

TEventBus::TSubscription::TSubscription(TSubscription&& AOther) noexcept
    : FBus(std::exchange(AOther.FBus, nullptr)), FId(std::exchange(AOther.FId, 0))
{
}

TEventBus::TSubscription& TEventBus::TSubscription::operator=(TSubscription&& AOther) noexcept
{
    if (this != &AOther) {
        // Lets go of the subscription this object already holds before taking over the other's, so
        // that entry does not stay in the bus.
        Reset();
        FBus = std::exchange(AOther.FBus, nullptr);
        FId = std::exchange(AOther.FId, 0);
    }
    return *this;
}

TEventBus::TSubscription::~TSubscription()
{
    Reset();
}

void TEventBus::TSubscription::Reset()
{
    // A default-made or moved-from subscription has no bus and removes nothing, and clearing both
    // fields makes a second Reset harmless.
    if (FBus)
        FBus->Unsubscribe(FId);
    FBus = nullptr;
    FId = 0;
}

TEventBus::TSubscription TEventBus::Subscribe(const std::string& AChannel, THandler AHandler)
{
    std::unique_lock lock(FLock);
    const std::uint64_t id = FNextId++;
    FSubscribers.emplace(id, TEntry{AChannel, std::move(AHandler)});
    FSubscriberCount.store(FSubscribers.size(), std::memory_order_release);
    return TSubscription(this, id);
}

void TEventBus::Unsubscribe(std::uint64_t AId)
{
    std::unique_lock lock(FLock);
    FSubscribers.erase(AId);
    FSubscriberCount.store(FSubscribers.size(), std::memory_order_release);
}

void TEventBus::Post(const std::string& AChannel, const std::string& AMsg)
{
    // Held shared for the whole delivery: an unsubscribe waits until running handlers return,
    // so a handler never runs after its subscription is gone.
    if (FSubscriberCount.load(std::memory_order_acquire) == 0)
        return;
    std::shared_lock lock(FLock);
    // Handlers of one channel run in the order they subscribed, because ids only grow and the map
    // is ordered by id.
    for (const auto& [id, entry] : FSubscribers)
        if (entry.Channel == AChannel)
            entry.Handler(AMsg);
}

bool TEventBus::HasSubscribers(std::string_view AChannel)
{
    if (FSubscriberCount.load(std::memory_order_acquire) == 0)
        return false;
    std::shared_lock lock(FLock);
    for (const auto& [id, entry] : FSubscribers)
        if (entry.Channel == AChannel)
            return true;
    return false;
}

TEventBus& GlobalEventBus()
{
    static TEventBus bus;
    return bus;
}
