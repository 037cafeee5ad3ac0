#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "engine/NotifyThread.h"
#include "engine/TaskState.h"
#include "platform/Clock.h"

// The base of a background task: owns its TTaskState, runs DoExecute on a thread of its own and
// lets the owner stop it. Execute, Stop, Cancel and destruction belong to the owner's (main)
// thread; DoExecute runs on the worker. OnCompleted is called on the worker once DoExecute has
// ended: a window that must act on its own thread passes the notice on itself.
//
// A derived task calls WaitForWorker() in its destructor, so that DoExecute never runs on a
// half-destroyed object.
class TWorkThread {
public:
    using TOnCompleted = std::function<void(TWorkThread& ASender)>;

    explicit TWorkThread(platform::IClock& AClock = platform::Clock());
    virtual ~TWorkThread();

    TWorkThread(const TWorkThread&) = delete;
    TWorkThread& operator=(const TWorkThread&) = delete;

    const std::string& Name() const { return FName; }
    void SetName(const std::string& AValue) { FName = AValue; }
    bool Started() const { return FStarted; }
    TTaskState& State() { return FState; }
    const TTaskState& State() const { return FState; }
    void SetOnCompleted(TOnCompleted AValue) { FOnCompleted = std::move(AValue); }

    // Starts a run on a new thread (after the previous one has ended).
    virtual void Execute();
    // Ends a running task: the state reads "Операция прервана", the worker is told to stop and
    // waited for. Nothing happens once the body has ended.
    void Stop();
    virtual void Cancel();

protected:
    virtual void DoExecute() {}
    void WaitForWorker();

private:
    void ThreadExecute();
    void ThreadTerminate();

    std::atomic<bool> FStarted{false};
    std::unique_ptr<TNotifyThread> FThread;
    TOnCompleted FOnCompleted;
    TTaskState FState;
    std::string FName;
};
