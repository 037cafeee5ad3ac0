#pragma once

#include <cstdint>
#include <mutex>

namespace platform {

// Every wait, pause, timeout and tick count goes through a clock, so that timing behaviour
// can be driven by a manual clock in tests.
class IClock {
public:
    virtual ~IClock() = default;
    // Milliseconds from an arbitrary fixed point; never goes backwards.
    virtual std::uint64_t NowMs() = 0;
    virtual void SleepMs(std::uint32_t AMilliseconds) = 0;
};

// The system's monotonic tick counter and a real sleep.
class TRealClock final : public IClock {
public:
    std::uint64_t NowMs() override;
    void SleepMs(std::uint32_t AMilliseconds) override;
};

// A clock that only moves when told to: SleepMs advances it at once, Advance moves it by hand.
class TManualClock final : public IClock {
public:
    explicit TManualClock(std::uint64_t AStartMs = 0);
    std::uint64_t NowMs() override;
    void SleepMs(std::uint32_t AMilliseconds) override;
    void Advance(std::uint64_t AMilliseconds);

private:
    std::mutex FLock;
    std::uint64_t FNowMs;
};

// The process-wide clock: the real one unless a test has put another in its place.
IClock& Clock();
// Replaces the process-wide clock (nullptr restores the real one). The caller keeps ownership.
void SetClock(IClock* AClock);

} // namespace platform
