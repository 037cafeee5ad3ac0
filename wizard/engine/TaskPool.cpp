/*
 * A TTaskPool keeps a queue of shared TPoolTask handles and a growing set of worker threads under
 * one lock. Run queues a task and starts a thread only when queued tasks outnumber idle threads
 * and the limit allows. Workers take tasks in order and call TPoolTask::Run outside the pool's
 * lock, while each task's own lock and condition variable carry its status to Wait and Cancel. The
 * destructor cancels what is queued, wakes every worker and joins them.
 */
#include "engine/TaskPool.h"

#include <algorithm>

namespace {

// As many threads as a search over every serial port of a well-equipped PC needs at once.
constexpr std::size_t ThreadsPerCore = 25;
// The shared pool's size: 25 threads per core, never fewer than 32, so 4 cores give 100, and a
// hardware_concurrency of 0 gives 32.
constexpr std::size_t MinimumSharedThreads = 32;

} // namespace

TPoolTask::TStatus TPoolTask::Status() const
{
    std::lock_guard guard(FLock);
    return FStatus;
}

void TPoolTask::Cancel()
{
    std::lock_guard guard(FLock);
    FCancelRequested = true;
    // A running task keeps tsRunning until its body returns; only a waiting one ends here.
    if (FStatus == tsWaiting) {
        FStatus = tsCancelled;
        FEnded.notify_all();
    }
}

bool TPoolTask::IsCancelled() const
{
    std::lock_guard guard(FLock);
    return FCancelRequested;
}

void TPoolTask::Wait() const
{
    std::unique_lock guard(FLock);
    FEnded.wait(guard, [this] { return FStatus != tsWaiting && FStatus != tsRunning; });
}

void TPoolTask::Run()
{
    {
        std::lock_guard guard(FLock);
        // A task cancelled while queued is skipped when a worker reaches it.
        if (FStatus != tsWaiting)
            return;
        FStatus = tsRunning;
    }
    TStatus outcome = tsCompleted;
    try {
        FBody(*this);
    } catch (...) {
        // Nobody reads a task's failure: it only ends the task.
        outcome = tsFaulted;
    }
    // The body may hold what its owner frees once Wait returns.
    FBody = nullptr;
    std::lock_guard guard(FLock);
    // A body that returns normally after a cancel request counts as cancelled.
    if (outcome == tsCompleted && FCancelRequested)
        outcome = tsCancelled;
    FStatus = outcome;
    FEnded.notify_all();
}

TTaskPool::TTaskPool(std::size_t AMaxThreads) : FMaxThreads(std::max<std::size_t>(AMaxThreads, 1))
{
}

TTaskPool::~TTaskPool()
{
    std::deque<std::shared_ptr<TPoolTask>> waiting;
    {
        std::lock_guard guard(FLock);
        FClosing = true;
        // The queued tasks are cancelled after the pool's lock is released, so their own locks are
        // never taken while it is held.
        waiting.swap(FQueue);
    }
    for (const auto& task : waiting)
        task->Cancel();
    FWork.notify_all();
    for (auto& thread : FThreads)
        thread.join();
}

std::shared_ptr<TPoolTask> TTaskPool::Run(std::function<void(TPoolTask&)> ABody)
{
    // The task's constructor is private to its friend, so make_shared cannot reach it.
    std::shared_ptr<TPoolTask> task(new TPoolTask(std::move(ABody)));
    {
        std::lock_guard guard(FLock);
        FQueue.push_back(task);
        // With 2 idle threads and 3 queued tasks, a thread is added if the limit allows; otherwise
        // the task waits for the next free worker.
        if (FIdleThreads < FQueue.size() && FThreads.size() < FMaxThreads)
            FThreads.emplace_back([this] { WorkerLoop(); });
    }
    FWork.notify_one();
    return task;
}

void TTaskPool::WorkerLoop()
{
    std::unique_lock guard(FLock);
    for (;;) {
        ++FIdleThreads;
        FWork.wait(guard, [this] { return FClosing || !FQueue.empty(); });
        --FIdleThreads;
        // Only a closing pool wakes a worker to an empty queue, since the destructor has emptied
        // it.
        if (FQueue.empty())
            return; // closing
        auto task = std::move(FQueue.front());
        FQueue.pop_front();
        guard.unlock();
        task->Run();
        // The worker's reference is dropped before it retakes the pool's lock.
        task.reset();
        guard.lock();
    }
}

TTaskPool& TTaskPool::Shared()
{
    static TTaskPool pool(
        std::max<std::size_t>(MinimumSharedThreads, ThreadsPerCore * std::thread::hardware_concurrency()));
    return pool;
}
