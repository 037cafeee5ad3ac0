#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/AnnouncementListener.h"
#include "engine/SearchDevice.h"

class TKassor;

// What a register's UDP announcement says: "SN:<serial>;IP:<address>; port:<port>".
struct TAnnouncement {
    std::string SerialNumber; // UTF-8 of the datagram's single-byte text
    std::string IPAddress;
    std::int32_t TCPPort = 0;
};

// Reads an announcement the way registers' announcements have always been read (keys are
// case-sensitive; each value starts one separator after its key); nothing when a key is missing
// or the port is not a whole number.
std::optional<TAnnouncement> ParseAnnouncement(std::string_view APayload);

// Finds registers on the network: listens for their announcements (UDP, port 16327 unless told
// otherwise), keeps one candidate per announced serial number, and verifies each candidate once
// by asking it through a driver instance of its own, on a checking thread, for up to 10 seconds
// after Start. Only verified registers become results.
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
    // A copy of every announced candidate, verified or not.
    TSearchDeviceRecList Candidates() const;
    // True while the checking thread runs.
    bool Checking() const { return FChecking; }

private:
    void DatagramReceived(std::string_view APayload);
    void CheckAnnouncedDevices(std::uint64_t AStartTime);
    void CheckCandidate(TKassor& ADriver, TSearchDeviceRec ACandidate);
    // Joins the checking thread of an earlier Start.
    void ReleaseThread();

    TAnnouncementListener FServer;
    std::thread FThread;
    std::atomic<bool> FStopFlag{false};
    std::atomic<bool> FChecking{false};
    std::atomic<std::uint64_t> FStartTime{0};
    // Guarded by FLock.
    TSearchDeviceRecList FTempDevices;
    std::condition_variable FCandidatesChanged;
    // The checking thread's own.
    std::vector<std::int32_t> FCheckedDevicesIndexes;
};
