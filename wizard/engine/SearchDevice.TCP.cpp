#include "engine/SearchDevice.TCP.h"

#include <algorithm>
#include <chrono>

#include "driver/KassorLib_TLB.h"
#include "engine/untDriver.h"
#include "platform/Clock.h"
#include "platform/ComInit.h"

namespace {

constexpr std::uint64_t SearchTimeMs = 10000;
constexpr std::int32_t CheckTimeoutMs = 5000;
constexpr std::int32_t SingleExchange = 1;
// The driver's own protocol, framed (not plain) transfer.
constexpr std::int32_t DriverProtocol = 0;
constexpr std::int32_t FramedTransfer = 0;
// Registers on a network are few; a flood of made-up announcements must not grow without end.
constexpr std::size_t MaxCandidates = 1024;
// The checking thread waits for new candidates; this bounds how late it notices the clock's deadline.
constexpr auto DeadlineLookInterval = std::chrono::milliseconds(50);

} // namespace

TSearchDeviceTCP::TSearchDeviceTCP(std::uint16_t AListenPort)
    : FServer(AListenPort, [this](std::string_view APayload) { DatagramReceived(APayload); })
{
}

TSearchDeviceTCP::~TSearchDeviceTCP()
{
    Stop();
    ReleaseThread();
}

bool TSearchDeviceTCP::Finished()
{
    return platform::Clock().NowMs() - FStartTime > SearchTimeMs;
}

void TSearchDeviceTCP::Start()
{
    // A checking thread of an earlier run still reads the lists that are emptied here.
    FStopFlag = true;
    FCandidatesChanged.notify_all();
    ReleaseThread();

    ClearDevices();
    {
        std::lock_guard guard(FLock);
        FTempDevices.clear();
    }
    FStartTime = platform::Clock().NowMs();
    FServer.Activate();
    FStopFlag = false;
    FChecking = true;
    // The thread's window is counted from Start, not from when the thread first runs.
    FThread = std::thread([this, startTime = FStartTime.load()] { CheckAnnouncedDevices(startTime); });
}

void TSearchDeviceTCP::Stop()
{
    FServer.Deactivate();
    {
        std::lock_guard guard(FLock);
        FStopFlag = true;
    }
    FCandidatesChanged.notify_all();
}

TSearchDeviceRecList TSearchDeviceTCP::Candidates() const
{
    TSearchDeviceRecList result;
    std::lock_guard guard(FLock);
    for (const auto& candidate : FTempDevices)
        result.Add(candidate.Record);
    return result;
}

void TSearchDeviceTCP::ReleaseThread()
{
    if (FThread.joinable())
        FThread.join();
}

void TSearchDeviceTCP::DatagramReceived(std::string_view APayload)
{
    const auto announcement = ParseAnnouncement(APayload);
    if (!announcement)
        return;
    const auto candidate = TSearchDeviceRec::Create(UnknownDeviceText, 0, announcement->SerialNumber, ConnectionTypeTCP,
                                                    0, 0, announcement->IPAddress, announcement->TCPPort, 0, "");
    {
        std::lock_guard guard(FLock);
        if (!TakeCandidate(candidate))
            return;
    }
    FCandidatesChanged.notify_all();
}

bool TSearchDeviceTCP::TakeCandidate(const TSearchDeviceRec& ACandidate)
{
    // One candidate per serial number and one per address. A dropped candidate keeps its place,
    // and so is not checked again, until a new announcement needs the place; then it is forgotten,
    // and if announced once more, checked once more.
    const auto known = std::find_if(FTempDevices.begin(), FTempDevices.end(), [&](const TCandidate& AKnown) {
        const auto& record = AKnown.Record;
        return record.SerialNumber == ACandidate.SerialNumber ||
               (record.IPAddress == ACandidate.IPAddress && record.TCPPort == ACandidate.TCPPort);
    });
    if (known != FTempDevices.end())
        return false;
    if (FTempDevices.size() < MaxCandidates) {
        FTempDevices.push_back({ACandidate, TCheck::ckWaiting});
        return true;
    }
    const auto dropped = std::find_if(FTempDevices.begin(), FTempDevices.end(),
                                      [](const TCandidate& AKnown) { return AKnown.Check == TCheck::ckDropped; });
    if (dropped == FTempDevices.end())
        return false;
    *dropped = {ACandidate, TCheck::ckWaiting};
    return true;
}

std::optional<std::size_t> TSearchDeviceTCP::NextWaiting()
{
    for (std::size_t index = 0; index < FTempDevices.size(); ++index) {
        if (FTempDevices[index].Check == TCheck::ckWaiting) {
            FTempDevices[index].Check = TCheck::ckUnderWay;
            return index;
        }
    }
    return std::nullopt;
}

void TSearchDeviceTCP::CheckAnnouncedDevices(std::uint64_t AStartTime)
{
    try {
        platform::TComInit com(platform::caSingleThreaded);
        TKassor driver;
        while (!FStopFlag) {
            if (platform::Clock().NowMs() - AStartTime > SearchTimeMs)
                break;
            std::optional<std::size_t> index;
            TSearchDeviceRec candidate;
            {
                std::unique_lock guard(FLock);
                index = NextWaiting();
                if (!index) {
                    // Nothing changes until a datagram arrives; meanwhile only the deadline is watched.
                    FCandidatesChanged.wait_for(guard, DeadlineLookInterval);
                    continue;
                }
                candidate = FTempDevices[*index].Record;
            }
            bool verified = false;
            try {
                verified = CheckCandidate(driver, candidate);
            } catch (...) {
                // Dropped like a candidate that does not answer; the others are still checked.
            }
            std::lock_guard guard(FLock);
            FTempDevices[*index].Check = verified ? TCheck::ckVerified : TCheck::ckDropped;
        }
    } catch (...) {
        // Without a driver the search only yields nothing; nobody reads the reason.
    }
    FChecking = false;
}

bool TSearchDeviceTCP::CheckCandidate(TKassor& ADriver, TSearchDeviceRec ACandidate)
{
    ADriver.Disconnect();
    ADriver.SetProtocolType(DriverProtocol);
    ADriver.SetPlainTransferMode(FramedTransfer);
    ADriver.SetConnectionType(ConnectionTypeTCP);
    ADriver.SetUseIPAddress(true);
    ADriver.SetIPAddress(ACandidate.IPAddress);
    ADriver.SetTCPPort(ACandidate.TCPPort);
    ADriver.SetOFDExchangeSuspended(true);
    ADriver.SetTimeout(CheckTimeoutMs);
    ADriver.SetTCPConnectionTimeout(CheckTimeoutMs);
    ADriver.SetCommandRetryCount(SingleExchange);
    ADriver.SetMaxCommandSendCount(SingleExchange);
    ADriver.SetMaxAnswerReadCount(SingleExchange);
    ADriver.SetCommandRetryCount(SingleExchange);
    if (ADriver.GetDeviceMetrics() != 0)
        return false;
    ACandidate.Name = ADriver.UDescription();
    ACandidate.ModelID = ADriver.UModel();
    GetECRStatusWithRecovery(ADriver);
    if (ADriver.ReadSerialNumber() != 0)
        return false;
    ACandidate.SerialNumber = ADriver.SerialNumber();
    AddDevice(ACandidate);
    return true;
}
