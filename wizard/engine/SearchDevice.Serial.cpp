/*
 * Probes one serial port for a register on a task pool. A probe walks the likely baud rates with
 * its own driver and records the first register that answers with a serial number. Start cancels a
 * running probe but keeps it until Stop waits for it, so no probe is freed while it runs.
 */
#include "engine/SearchDevice.Serial.h"

#include <algorithm>
#include <array>
#include <utility>

#include "driver/KassorLib_TLB.h"
#include "engine/untDriver.h"
#include "platform/ComInit.h"

namespace {

struct TBaudrateCode {
    std::int32_t Baudrate;
    std::int32_t Code;
};

// The codes run from 0 to 9 in rate order. An unlisted rate gets code 6 and an unknown code gives
// 115200, so BaudrateToCode(14400) returns 6.
constexpr std::array<TBaudrateCode, 10> BaudrateCodes{{{2400, 0},
                                                       {4800, 1},
                                                       {9600, 2},
                                                       {19200, 3},
                                                       {38400, 4},
                                                       {57600, 5},
                                                       {115200, 6},
                                                       {230400, 7},
                                                       {460800, 8},
                                                       {921600, 9}}};
constexpr std::int32_t DefaultBaudrate = 115200;
constexpr std::int32_t DefaultBaudrateCode = 6;

// The likeliest speeds first: the factory speed, then the others registers are set to.
const std::vector<std::int32_t> ProbeBaudrates{115200, 4800, 230400, 460800, 921600, 57600, 19200, 9600, 38400, 2400};

// The password registers leave the factory with.
constexpr std::int32_t FactoryDevicePassword = 30;

constexpr std::int32_t SingleExchange = 1;
// The driver's own protocol, framed (not plain) transfer.
constexpr std::int32_t DriverProtocol = 0;
constexpr std::int32_t FramedTransfer = 0;

} // namespace

std::int32_t TKassorBaudrate::BaudrateToCode(std::int32_t ABaudrate)
{
    const auto found = std::find_if(BaudrateCodes.begin(), BaudrateCodes.end(),
                                    [&](const TBaudrateCode& AEntry) { return AEntry.Baudrate == ABaudrate; });
    return found == BaudrateCodes.end() ? DefaultBaudrateCode : found->Code;
}

std::int32_t TKassorBaudrate::CodeToBaudrate(std::int32_t ACode)
{
    const auto found = std::find_if(BaudrateCodes.begin(), BaudrateCodes.end(),
                                    [&](const TBaudrateCode& AEntry) { return AEntry.Code == ACode; });
    return found == BaudrateCodes.end() ? DefaultBaudrate : found->Baudrate;
}

std::int32_t DevicePassword()
{
    return FactoryDevicePassword;
}

TSearchDeviceSerial::TSearchDeviceSerial(std::int32_t AComPortNumber, std::int32_t ATimeout, TTaskPool& APool)
    : FPool(APool), FComPortNumber(AComPortNumber), FTimeout(ATimeout), FBaudrates(ProbeBaudrates)
{
}

TSearchDeviceSerial::~TSearchDeviceSerial()
{
    // Stop cancels and waits for the current probe and every earlier one, because each probe
    // captures this.
    Stop();
}

bool TSearchDeviceSerial::Finished()
{
    // A probe still queued for a pool thread has not searched yet: it is not finished.
    if (!FTask)
        return true;
    const auto status = FTask->Status();
    return status != TPoolTask::tsWaiting && status != TPoolTask::tsRunning;
}

void TSearchDeviceSerial::Start()
{
    ClearDevices();
    // The cancelled probe may still be running, so it is kept in FEarlierTasks instead of being
    // dropped.
    if (FTask) {
        FTask->Cancel();
        FEarlierTasks.push_back(std::move(FTask));
    }
    FTask = FPool.Run([this](TPoolTask& ATask) { Probe(ATask); });
}

void TSearchDeviceSerial::RequestStop()
{
    // This only cancels. Probes end at their next cancellation check, and Stop must still wait for
    // them.
    for (const auto& task : FEarlierTasks)
        task->Cancel();
    if (FTask)
        FTask->Cancel();
}

void TSearchDeviceSerial::Stop()
{
    for (const auto& task : FEarlierTasks) {
        task->Cancel();
        task->Wait();
    }
    FEarlierTasks.clear();
    if (FTask) {
        FTask->Cancel();
        FTask->Wait();
    }
}

void TSearchDeviceSerial::Probe(TPoolTask& ATask)
{
    auto record = TSearchDeviceRec::Create(UnknownDeviceText, 0, UnknownDeviceText, ConnectionTypeSerial,
                                           FComPortNumber, 0, "", 0, 0, "");
    // com is declared before driver, so the driver is destroyed first, while COM is still
    // initialised on this pool thread.
    platform::TComInit com(platform::caSingleThreaded);
    TKassor driver;
    driver.SetOFDExchangeSuspended(true);
    // Cancellation is checked before each rate, and the first rate at which TryBaudrate reports
    // success ends the walk.
    for (const auto baudrate : FBaudrates) {
        if (ATask.IsCancelled())
            break;
        if (TryBaudrate(driver, ATask, baudrate, record))
            break;
    }
    // The driver's destructor disconnects.
}

bool TSearchDeviceSerial::TryBaudrate(TKassor& ADriver, TPoolTask& ATask, std::int32_t ABaudrate,
                                      TSearchDeviceRec& ARecord)
{
    // Every setting is applied again after disconnecting, so attempts differ only in the baud
    // rate. The single send, read and retry counts make each attempt one exchange.
    ADriver.Disconnect();
    ADriver.SetPassword(DevicePassword());
    ADriver.SetConnectionType(ConnectionTypeSerial);
    ADriver.SetProtocolType(DriverProtocol);
    ADriver.SetPlainTransferMode(FramedTransfer);
    ADriver.SetComNumber(FComPortNumber);
    ADriver.SetTimeout(FTimeout);
    ADriver.SetMaxCommandSendCount(SingleExchange);
    ADriver.SetMaxAnswerReadCount(SingleExchange);
    ADriver.SetCommandRetryCount(SingleExchange);
    ADriver.SetBaudRate(TKassorBaudrate::BaudrateToCode(ABaudrate));
    // A nonzero result means no answer at this rate, so the caller tries the next one.
    if (ADriver.GetDeviceMetrics() != 0)
        return false;
    ARecord.Name = ADriver.UDescription();
    ARecord.ModelID = ADriver.UModel();
    if (ATask.IsCancelled())
        return true; // leave without the serial number: nothing is recorded
    // Its result is not checked; the serial number read decides whether the register is recorded.
    GetECRStatusWithRecovery(ADriver);
    // A failed read returns false, so the walk moves on to the next rate even though the register
    // answered at this one.
    if (ADriver.ReadSerialNumber() != 0)
        return false;
    ARecord.SerialNumber = ADriver.SerialNumber();
    ARecord.Baudrate = ABaudrate;
    AddDevice(ARecord);
    return true;
}
