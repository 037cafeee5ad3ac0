#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/Announcement.h"
#include "engine/AnnouncementListener.h"
#include "engine/SearchDevice.h"

class TKassor;

// Finds registers on the network: listens for their announcements (UDP, port 16327 unless told
// otherwise), keeps one candidate per announced serial number and per announced address, and
// verifies each candidate once by asking it through a driver instance of its own, on a checking
// thread, for up to 10 seconds after Start. Only verified registers become results.
//
// Anyone on the network can announce: the candidates are capped, and once the cap is reached a
// new announcement takes the place of a candidate whose check has failed, so that a flood of
// made-up announcements costs checks, not the real register's place.
//
// Threads: the controlling thread starts, stops and frees the engine; the listener's thread runs
// the datagram handler and the checking thread verifies; both work under the engine's lock.
// Stop returns at once; the checking thread ends after the check under way (within the driver's
// timeouts). Destruction waits for both threads.
class TSearchDeviceTCP final : public TSearchDevice {
public:
    static constexpr std::uint16_t AnnouncementPort = 16327;

    explicit TSearchDeviceTCP(std::uint16_t AListenPort = AnnouncementPort);
    ~TSearchDeviceTCP() override;

    // True once more than 10 s have passed since Start on the platform clock.
    bool Finished() override;
    // Raises EOrvaneError when the announcement port cannot be bound.
    void Start() override;
    void Stop() override;

    // The UDP port announcements are taken on.
    std::uint16_t ListeningPort() const { return FServer.Port(); }
    // A copy of the announced candidates, verified or not, in order of their places (a place
    // given back after a failed check holds a later announcement).
    TSearchDeviceRecList Candidates() const;
    // True while the checking thread runs.
    bool Checking() const { return FChecking; }

private:
    enum class TCheck : std::uint8_t { ckWaiting, ckUnderWay, ckVerified, ckDropped };
    struct TCandidate {
        TSearchDeviceRec Record;
        TCheck Check = TCheck::ckWaiting;
    };

    void DatagramReceived(std::string_view APayload);
    // Adds the candidate, or puts it in the place of a dropped one; false when it is known already
    // or no place is free. Under FLock.
    bool TakeCandidate(const TSearchDeviceRec& ACandidate);
    // The first candidate waiting for its check, marked as under way. Under FLock.
    std::optional<std::size_t> NextWaiting();
    void CheckAnnouncedDevices(std::uint64_t AStartTime);
    // True when the candidate answered and became a result.
    bool CheckCandidate(TKassor& ADriver, TSearchDeviceRec ACandidate);
    // Joins the checking thread of an earlier Start.
    void ReleaseThread();

    TAnnouncementListener FServer;
    std::thread FThread;
    std::atomic<bool> FStopFlag{false};
    std::atomic<bool> FChecking{false};
    std::atomic<std::uint64_t> FStartTime{0};
    // Guarded by FLock; the place of a candidate never moves while it is being checked.
    std::vector<TCandidate> FTempDevices;
    std::condition_variable FCandidatesChanged;
};
