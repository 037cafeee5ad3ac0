/*
 * Puts every timing call behind one replaceable clock: a steady real clock, a manual one for
 * tests, and a process-wide pointer that chooses between them. Clock() reads the pointer with
 * acquire ordering and falls back to a real clock built on first use. A clock passed to SetClock
 * must outlive every use of it.
 */
#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {

std::uint64_t TRealClock::NowMs()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void TRealClock::SleepMs(std::uint32_t AMilliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(AMilliseconds));
}

TManualClock::TManualClock(std::uint64_t AStartMs) : FNowMs(AStartMs)
{
}

std::uint64_t TManualClock::NowMs()
{
    std::lock_guard guard(FLock);
    return FNowMs;
}

void TManualClock::SleepMs(std::uint32_t AMilliseconds)
{
    // Sleeping on the manual clock returns at once after moving time forward, so a wait under test
    // sees its deadline pass without any real delay.
    Advance(AMilliseconds);
}

void TManualClock::Advance(std::uint64_t AMilliseconds)
{
    std::lock_guard guard(FLock);
    FNowMs += AMilliseconds;
}

namespace {

std::atomic<IClock*> GClock{nullptr};

IClock& RealClock()
{
    static TRealClock instance;
    return instance;
}

} // namespace

IClock& Clock()
{
    IClock* current = GClock.load(std::memory_order_acquire);
    return current ? *current : RealClock();
}

void SetClock(IClock* AClock)
{
    GClock.store(AClock, std::memory_order_release);
}

} // namespace platform
