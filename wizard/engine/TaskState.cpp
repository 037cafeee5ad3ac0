/*
 * Start clears the counters and takes the tick and wall-clock start, the worker advances the
 * counters, and every ending goes through Finish, which writes the text, failure info and stop
 * flag and sets Completed last. RequestStop sets FStopRequested, which Reset and Start copy into
 * the stop flag, so an owner's stop survives the worker's start until MarkRunning clears it.
 * FEndLock and FEndedByWorker let ShowNotice drop a notice once the worker's own end is recorded.
 * Progress figures come from the item counters and the 32-bit tick count.
 */
#include "engine/TaskState.h"

#include "platform/Utf8Text.h"

namespace {

constexpr const char* AbortText = "Операция отменена";
constexpr const char* FailText = "Ошибка";
constexpr const char* UserCancelFailedInfo = "Операция отменена пользователем";
constexpr std::uint32_t MsPerSecond = 1000;
constexpr double Hundred = 100.0;

} // namespace

TTaskState::TTaskState(platform::IClock& AClock) : FClock(AClock)
{
}

std::uint32_t TTaskState::Ticks() const
{
    // The tick counter is 32 bits wide and wraps; differences are taken modulo 2^32.
    return static_cast<std::uint32_t>(FClock.NowMs());
}

void TTaskState::Reset()
{
    FStopFlag = FStopRequested.load();
}

void TTaskState::Start(std::int32_t AItemCount)
{
    {
        const std::lock_guard lock(FEndLock);
        // A new run accepts the owner's notices again.
        FEndedByWorker = false;
    }
    FDataSize = 0;
    FDataSpeed = 0;
    FItemNumber = 0;
    FErrorCount = 0;
    FStartTime = std::chrono::system_clock::now();
    FSucceeded = false;
    FStopFlag = FStopRequested.load();
    FUserCancelled = false;
    FTickCount = Ticks();
    FItemCount = AItemCount;
    // A run starts with no failure info, so the previous run's does not show through.
    FFailedInfo.SetValue({});
    FCompleted = false;
    FIsRunning = true;
}

void TTaskState::StepProgress(std::int32_t ACount)
{
    FItemNumber += ACount;
}

void TTaskState::UpdateItemNumber(std::int32_t AItemNumber)
{
    FItemNumber = AItemNumber;
}

void TTaskState::IncErrorCount(std::int32_t ACount)
{
    FErrorCount += ACount;
}

void TTaskState::UpdateErrorCount(std::int32_t AErrorCount)
{
    FErrorCount = AErrorCount;
}

void TTaskState::UpdateTickCount(std::uint32_t AValue)
{
    FTickCount = AValue;
}

void TTaskState::UpdateDataSize(std::int32_t ADataSize)
{
    FDataSize += ADataSize;
    // The unsigned difference survives a wrap: a start tick of 4294967000 and a present tick of
    // 704 give 1000 ms, 1 second. During the first second the speed is left as it was; otherwise
    // it is the average since Start, such as 5000 bytes after 2 seconds giving 2500.
    const auto seconds = static_cast<std::int32_t>(static_cast<std::uint32_t>(Ticks() - FTickCount) / MsPerSecond);
    if (seconds != 0)
        FDataSpeed = FDataSize / seconds;
}

void TTaskState::CheckStopFlag() const
{
    if (FStopFlag)
        throw EAbort();
}

void TTaskState::Finish(const std::string& AText, bool ASucceeded, const std::string& AFailedInfo, bool AByWorker)
{
    {
        const std::lock_guard lock(FEndLock);
        FText.SetValue(AText);
        FEndedByWorker = AByWorker;
    }
    // After any end, a later CheckStopFlag raises EAbort.
    FStopFlag = true;
    if (!ASucceeded)
        FFailedInfo.SetValue(AFailedInfo);
    FSucceeded = ASucceeded;
    FIsRunning = false;
    // Set last, after the texts, succeeded and running flags have been written.
    FCompleted = true;
}

void TTaskState::SetText(const std::string& AValue)
{
    FText.SetValue(AValue);
    if (FOnText)
        FOnText(AValue);
}

void TTaskState::ShowNotice(const std::string& AValue)
{
    {
        const std::lock_guard lock(FEndLock);
        if (FEndedByWorker)
            return;
        FText.SetValue(AValue);
    }
    // Called outside the lock, so a handler that reads the state cannot block on FEndLock.
    if (FOnText)
        FOnText(AValue);
}

void TTaskState::Stop(const std::string& AText, bool ASucceeded)
{
    // A failed Stop keeps its text as the failure info; a successful one leaves the failure info
    // as it was.
    Finish(AText, ASucceeded, AText);
}

void TTaskState::Fail(const std::string& AErrorText)
{
    // Whatever a task caught: not only our own errors, whose texts are valid already.
    Finish(FailText, false, platform::ValidUtf8(AErrorText));
}

void TTaskState::UserCancel()
{
    FUserCancelled = true;
    // UserCancelled reads true before Completed does.
    Finish(AbortText, false, UserCancelFailedInfo);
}

void TTaskState::Success()
{
    Finish(FSuccessText, true, {});
}

void TTaskState::RequestStop(const std::string& AText)
{
    FStopRequested = true;
    // Not the worker's end: the worker's later Finish still replaces this text, and notices are
    // still shown.
    Finish(AText, false, AText, false);
}

void TTaskState::MarkRunning()
{
    {
        const std::lock_guard lock(FEndLock);
        FEndedByWorker = false;
    }
    // Only the request is cleared; the stop flag itself is renewed by the worker's Reset or Start.
    FStopRequested = false;
    FCompleted = false;
    FSucceeded = false;
    FIsRunning = true;
}

std::int32_t TTaskState::Percents() const
{
    const std::int32_t count = FItemCount;
    if (count <= 0)
        return 0;
    // Truncated: 3 of 8 items give 37.
    return static_cast<std::int32_t>(static_cast<double>(FItemNumber) * Hundred / count);
}

std::uint32_t TTaskState::TimeElapsed() const
{
    return Ticks() - FTickCount;
}

std::int64_t TTaskState::TimeRemain() const
{
    const std::int32_t count = FItemCount;
    if (!FIsRunning || count <= 0)
        return 0;
    const double percent = static_cast<double>(FItemNumber) * Hundred / count;
    // With no progress yet the pace is unknown.
    if (percent <= 0)
        return 0;
    const auto elapsed = static_cast<double>(TimeElapsed());
    // The whole run is projected from the share done: 25 percent after 10000 ms gives 40000 in
    // all, so 30000 remain.
    return static_cast<std::int64_t>(elapsed * Hundred / percent) - static_cast<std::int64_t>(elapsed);
}
