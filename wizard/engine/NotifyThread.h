#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// A thread whose body is an event: made suspended, started once, asked to terminate by another
// thread (the body looks at Terminated), and waited for. Destroying it asks it to terminate and
// waits, so a body never outlives its owner. Start, Terminate, WaitFor and the destructor are
// called by the owner's thread; Terminated and Finished from any thread.
class TNotifyThread {
public:
    using TOnExecute = std::function<void(TNotifyThread& ASender)>;
    using TOnTerminate = std::function<void()>;

    // Suspended until Start.
    explicit TNotifyThread(TOnExecute AOnExecute);
    ~TNotifyThread();

    TNotifyThread(const TNotifyThread&) = delete;
    TNotifyThread& operator=(const TNotifyThread&) = delete;

    // Runs on the thread once the body has ended, also when the body raised.
    void SetOnTerminate(TOnTerminate AOnTerminate) { FOnTerminate = std::move(AOnTerminate); }

    void Start();
    void Terminate() { FTerminated = true; }
    bool Terminated() const { return FTerminated; }
    // Returns once the body has ended; at once when the thread never started or is the caller.
    void WaitFor();
    bool Finished() const { return FFinished; }
    // The message of an exception that ended the body; empty when none did.
    std::string FatalMessage() const;

private:
    void Run();

    TOnExecute FOnExecute;
    TOnTerminate FOnTerminate;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    mutable std::mutex FLock; // FFatalMessage
    std::string FFatalMessage;
    std::mutex FJoinLock;
    std::thread FThread;
};
