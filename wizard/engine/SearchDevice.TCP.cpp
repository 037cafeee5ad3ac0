#include "engine/SearchDevice.TCP.h"

#include <algorithm>
#include <chrono>

#include "driver/KassorLib_TLB.h"
#include "engine/untDriver.h"
#include "engine/untUtils2.h"
#include "platform/Clock.h"
#include "platform/ComInit.h"

namespace {

constexpr std::uint64_t SearchTimeMs = 10000;
constexpr std::int32_t CheckTimeoutMs = 5000;
constexpr std::int32_t SingleExchange = 1;
// The driver's own protocol, framed (not plain) transfer.
constexpr std::int32_t DriverProtocol = 0;
constexpr std::int32_t FramedTransfer = 0;
// Registers on a network are few; a flood of made-up serial numbers must not grow without end.
constexpr std::size_t MaxCandidates = 1024;
// The checking thread waits for new candidates; this bounds how late it notices the clock's deadline.
constexpr auto DeadlineLookInterval = std::chrono::milliseconds(50);

constexpr std::string_view SerialKey = "SN";
constexpr std::string_view AddressKey = "IP";
constexpr std::string_view PortKey = "port";
// Each value starts this far after the start of its key (key and one separator).
constexpr std::size_t SerialValueOffset = 3;
constexpr std::size_t AddressValueOffset = 3;
constexpr std::size_t PortValueOffset = 5;
// A port text some registers send with a stray digit.
constexpr std::string_view MisspelledPort = "77780";
constexpr std::string_view RegisterPort = "7778";

bool Contains(std::string_view AText, std::string_view AKey)
{
    return AText.find(AKey) != std::string_view::npos;
}

// The text from AOffset characters after the start of the first AKey; when AKey does not occur,
// from AOffset - 1 characters after the start of the text (as if the key stood just before it).
std::string_view ValueAfter(std::string_view AText, std::string_view AKey, std::size_t AOffset)
{
    const auto key = AText.find(AKey);
    const auto start = key == std::string_view::npos ? AOffset - 1 : key + AOffset;
    return AText.substr(std::min(start, AText.size()));
}

std::string_view CutAtSemicolon(std::string_view AText)
{
    return AText.substr(0, AText.find(';'));
}

} // namespace

std::optional<TAnnouncement> ParseAnnouncement(std::string_view APayload)
{
    auto text = APayload;
    if (!Contains(text, SerialKey) || !Contains(text, AddressKey) || !Contains(text, PortKey))
        return std::nullopt;

    const auto serial = CutAtSemicolon(ValueAfter(text, SerialKey, SerialValueOffset));
    if (const auto semicolon = text.find(';'); semicolon != std::string_view::npos)
        text.remove_prefix(semicolon + 1);

    const auto address = CutAtSemicolon(ValueAfter(text, AddressKey, AddressValueOffset));
    // Past the address's ";" and the blank after it.
    const auto semicolon = text.find(';');
    text.remove_prefix(std::min(semicolon == std::string_view::npos ? 1 : semicolon + 2, text.size()));

    auto portText = TrimText(ValueAfter(text, PortKey, PortValueOffset));
    if (portText == MisspelledPort)
        portText = RegisterPort;
    const auto port = TextToInt32(portText);
    if (!port)
        return std::nullopt;
    return TAnnouncement{SingleByteToUtf8(serial), SingleByteToUtf8(address), *port};
}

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
        FTempDevices.Clear();
    }
    FCheckedDevicesIndexes.clear();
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
    std::lock_guard guard(FLock);
    return FTempDevices;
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
        if (FTempDevices.HasDevice(candidate.SerialNumber, ConnectionTypeTCP) || FTempDevices.Count() >= MaxCandidates)
            return;
        FTempDevices.AddItemUnique(candidate);
    }
    FCandidatesChanged.notify_all();
}

void TSearchDeviceTCP::CheckAnnouncedDevices(std::uint64_t AStartTime)
{
    try {
        platform::TComInit com(platform::caSingleThreaded);
        TKassor driver;
        while (!FStopFlag) {
            if (platform::Clock().NowMs() - AStartTime > SearchTimeMs)
                break;
            std::size_t count = 0;
            {
                std::lock_guard guard(FLock);
                count = FTempDevices.Count();
            }
            for (std::size_t index = 0; index < count && !FStopFlag; ++index) {
                const auto position = static_cast<std::int32_t>(index);
                if (std::find(FCheckedDevicesIndexes.begin(), FCheckedDevicesIndexes.end(), position) !=
                    FCheckedDevicesIndexes.end())
                    continue;
                FCheckedDevicesIndexes.push_back(position);
                TSearchDeviceRec candidate;
                {
                    std::lock_guard guard(FLock);
                    candidate = FTempDevices[index];
                }
                try {
                    CheckCandidate(driver, candidate);
                } catch (const std::exception&) {
                    // Dropped like a candidate that does not answer; the others are still checked.
                }
            }
            // Nothing changes until a datagram arrives; meanwhile only the deadline is watched.
            std::unique_lock guard(FLock);
            FCandidatesChanged.wait_for(guard, DeadlineLookInterval,
                                        [&] { return FStopFlag || FTempDevices.Count() > count; });
        }
    } catch (...) {
        // Without a driver the search only yields nothing; nobody reads the reason.
    }
    FChecking = false;
}

void TSearchDeviceTCP::CheckCandidate(TKassor& ADriver, TSearchDeviceRec ACandidate)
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
        return;
    ACandidate.Name = ADriver.UDescription();
    ACandidate.ModelID = ADriver.UModel();
    GetECRStatusWithRecovery(ADriver);
    if (ADriver.ReadSerialNumber() != 0)
        return;
    ACandidate.SerialNumber = ADriver.SerialNumber();
    AddDevice(ACandidate);
}
