#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "core/Abort.h"
#include "engine/ThreadString.h"
#include "platform/Clock.h"

// The progress, status text and outcome of one run of a background task. The task's worker
// writes it, the page reads it from the main thread on a timer, and the main thread may end a
// run with Stop. Flags and counters are single atomic values (a reader may see an older one);
// Text and FailedInfo are guarded strings, and a run's FailedInfo is in place before Completed
// reads true. SuccessText belongs to the worker alone.

class TTaskState {
public:
    explicit TTaskState(platform::IClock& AClock = platform::Clock());

    TTaskState(const TTaskState&) = delete;
    TTaskState& operator=(const TTaskState&) = delete;

    // Clears the stop flag only, unless the owner asked the run to stop (RequestStop).
    void Reset();
    void Start(std::int32_t AItemCount);
    void StepProgress(std::int32_t ACount);
    void UpdateItemNumber(std::int32_t AItemNumber);
    void IncErrorCount(std::int32_t ACount);
    void UpdateErrorCount(std::int32_t AErrorCount);
    void UpdateTickCount(std::uint32_t AValue);
    void UpdateDataSize(std::int32_t ADataSize);
    // Raises EAbort "Операция отменена" when a stop was asked for.
    void CheckStopFlag() const;
    bool StopRequested() const { return FStopFlag; }

    // Each ends the run.
    void Stop(const std::string& AText, bool ASucceeded);
    void Fail(const std::string& AErrorText);
    void UserCancel();
    void Success();

    // Running and not completed, before a worker has started, so that nobody reads the
    // previous run's outcome.
    void MarkRunning();
    // Stop, asked for by the owner of a run: the stop flag then outlasts the worker's own Reset
    // and Start, so that a stop that comes before the body has begun still ends it. MarkRunning
    // forgets it.
    void RequestStop(const std::string& AText);

    std::string Text() const { return FText.Value(); }
    void SetText(const std::string& AValue);
    // A notice of the owner's (such as "cancelling") while the worker still runs: once the worker
    // has ended the run, the text it ended with stays, however late the notice comes.
    void ShowNotice(const std::string& AValue);
    // Told every status text SetText puts in place, on the thread that sets it (mostly the
    // worker), for a reader that must see every step rather than what a timer happens to find.
    // Set it before a run starts; the outcome's own text (Fail, Success, Stop) is not told.
    using TOnText = std::function<void(const std::string& AText)>;
    void SetOnText(TOnText AValue) { FOnText = std::move(AValue); }
    std::string FailedInfo() const { return FFailedInfo.Value(); }
    void SetFailedInfo(const std::string& AValue) { FFailedInfo.SetValue(AValue); }
    const std::string& SuccessText() const { return FSuccessText; }
    void SetSuccessText(const std::string& AValue) { FSuccessText = AValue; }

    bool IsRunning() const { return FIsRunning; }
    std::int32_t DataSpeed() const { return FDataSpeed; }
    bool Completed() const { return FCompleted; }
    bool Succeeded() const { return FSucceeded; }
    std::int32_t ItemNumber() const { return FItemNumber; }
    std::int32_t ItemCount() const { return FItemCount; }
    std::chrono::system_clock::time_point StartTime() const { return FStartTime; }
    std::int32_t ErrorCount() const { return FErrorCount; }
    std::uint32_t TickCount() const { return FTickCount; }
    bool UserCancelled() const { return FUserCancelled; }

    std::int32_t Percents() const;
    // Milliseconds since Start, modulo 2^32.
    std::uint32_t TimeElapsed() const;
    // Milliseconds still to go at the present pace; 0 when that cannot be told.
    std::int64_t TimeRemain() const;

private:
    // AByWorker: the worker's own end, whose text no later notice replaces (RequestStop is the
    // owner's, and the worker still has its last word after it).
    void Finish(const std::string& AText, bool ASucceeded, const std::string& AFailedInfo, bool AByWorker = true);
    std::uint32_t Ticks() const;

    platform::IClock& FClock;
    TThreadString FText;
    // Orders the worker's final text against the owner's notices.
    std::mutex FEndLock;
    bool FEndedByWorker = false;
    std::atomic<std::int32_t> FDataSize{0};
    std::atomic<bool> FStopFlag{false};
    std::atomic<bool> FStopRequested{false};
    std::atomic<bool> FCompleted{false};
    std::atomic<std::int32_t> FItemNumber{0};
    std::atomic<std::int32_t> FItemCount{0};
    std::atomic<std::chrono::system_clock::time_point> FStartTime{};
    std::atomic<bool> FSucceeded{false};
    std::atomic<std::int32_t> FDataSpeed{0};
    std::atomic<std::uint32_t> FTickCount{0};
    std::atomic<bool> FIsRunning{false};
    std::atomic<std::int32_t> FErrorCount{0};
    TThreadString FFailedInfo;
    std::atomic<bool> FUserCancelled{false};
    std::string FSuccessText;
    TOnText FOnText;
};
