#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A pool of worker threads that runs short-lived tasks, each with a handle through which its
// owner sees its state, asks it to cancel and waits for its end. Threads are added as tasks
// arrive, up to a limit; a task queued beyond the limit waits for a free thread.
// Thread-safe: tasks may be queued, cancelled and waited for from any thread.

class TPoolTask {
public:
    enum TStatus { tsWaiting, tsRunning, tsCompleted, tsCancelled, tsFaulted };

    TStatus Status() const;
    // Asks the task to end: a waiting task ends at once without running; a running body sees
    // IsCancelled() and leaves when it looks.
    void Cancel();
    bool IsCancelled() const;
    // Blocks until the task has ended (completed, cancelled or faulted).
    void Wait() const;

private:
    friend class TTaskPool;
    using TBody = std::function<void(TPoolTask&)>;

    explicit TPoolTask(TBody ABody) : FBody(std::move(ABody)) {}
    // Runs the body unless the task was cancelled while waiting.
    void Run();

    TBody FBody;
    mutable std::mutex FLock;
    mutable std::condition_variable FEnded;
    TStatus FStatus = tsWaiting;
    bool FCancelRequested = false;
};

class TTaskPool {
public:
    explicit TTaskPool(std::size_t AMaxThreads);
    // Cancels the waiting tasks and waits for the running ones.
    ~TTaskPool();
    TTaskPool(const TTaskPool&) = delete;
    TTaskPool& operator=(const TTaskPool&) = delete;

    // Queues ABody; the body gets its own task to look for cancellation. An exception leaving the
    // body marks the task faulted and goes no further.
    std::shared_ptr<TPoolTask> Run(std::function<void(TPoolTask&)> ABody);

    // The process-wide pool.
    static TTaskPool& Shared();

private:
    void WorkerLoop();

    const std::size_t FMaxThreads;
    std::mutex FLock;
    std::condition_variable FWork;
    std::deque<std::shared_ptr<TPoolTask>> FQueue;
    std::vector<std::thread> FThreads;
    std::size_t FIdleThreads = 0;
    bool FClosing = false;
};
