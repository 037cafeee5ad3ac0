// The aggregator of search engines and the task pool the serial probes run on.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/SearchDevice.h"
#include "engine/TaskPool.h"

namespace {

// An engine that answers Finished as told and records what was asked of it.
class TScriptedEngine final : public TSearchDevice {
public:
    // TLog sits outside the engine and is held by reference, so a test can still read the counts
    // after the aggregator has destroyed the engine; the destructor sets Freed.
    struct TLog {
        int FinishedAsked = 0;
        int Started = 0;
        int Stopped = 0;
        int StopRequested = 0;
        bool Freed = false;
    };

    // FLog is a reference, so each log must outlive its engine; both tests size their vector of
    // logs before any engine is created, and never resize it, so the addresses stay fixed.
    TScriptedEngine(bool AFinished, TLog& ALog) : FFinished(AFinished), FLog(ALog) {}
    ~TScriptedEngine() override { FLog.Freed = true; }
    bool Finished() override
    {
        ++FLog.FinishedAsked;
        return FFinished;
    }
    void Start() override { ++FLog.Started; }
    void Stop() override
    {
        ++FLog.Stopped;
        // FOrder is optional; when a test sets it, Stop and RequestStop append to one list shared
        // by several engines, which lets the test check the order of calls across engines.
        if (FOrder)
            FOrder->push_back("stop");
    }
    void RequestStop() override
    {
        ++FLog.StopRequested;
        if (FOrder)
            FOrder->push_back("request");
    }
    std::vector<std::string>* FOrder = nullptr;

private:
    bool FFinished;
    TLog& FLog;
};

} // namespace

TEST(SearchDeviceMulti, FinishedAsksEnginesInOrderUntilOneIsStillSearching)
{
    TSearchDeviceMulti empty;
    // With no engines the aggregator counts as finished, and Stop on it has nothing to wait for.
    EXPECT_TRUE(empty.Finished()) << "no engines: finished";
    empty.Stop();

    // Each case gives every engine's answer, the expected overall answer and how often each engine
    // was asked. For {true, false, true}, the first engine says finished and the second says still
    // searching, so Finished returns false without asking the third: counts 1, 1, 0.
    const struct {
        std::vector<bool> EngineFinished;
        bool Finished;
        std::vector<int> Asked;
    } cases[] = {
        {{true, true, true}, true, {1, 1, 1}},
        {{true, false, true}, false, {1, 1, 0}},
        {{false, true}, false, {1, 0}},
    };
    for (const auto& c : cases) {
        // The logs are sized here, before the engines take references to them.
        std::vector<TScriptedEngine::TLog> logs(c.EngineFinished.size());
        TSearchDeviceMulti search;
        for (std::size_t i = 0; i < logs.size(); ++i)
            search.AddItem(std::make_unique<TScriptedEngine>(c.EngineFinished[i], logs[i]));
        EXPECT_EQ(search.Finished(), c.Finished);
        for (std::size_t i = 0; i < logs.size(); ++i)
            EXPECT_EQ(logs[i].FinishedAsked, c.Asked[i]) << "engine " << i;
    }
}

TEST(SearchDeviceMulti, StartsStopsAndFreesEveryEngine)
{
    std::vector<TScriptedEngine::TLog> logs(2);
    std::vector<std::string> order;
    {
        TSearchDeviceMulti search;
        for (auto& log : logs) {
            auto engine = std::make_unique<TScriptedEngine>(false, log);
            engine->FOrder = &order;
            search.AddItem(std::move(engine));
        }
        // A null engine is not added: Count stays at 2.
        search.AddItem(nullptr);
        EXPECT_EQ(search.Count(), 2u);
        search.Start();
        search.Stop();
        for (const auto& log : logs)
            EXPECT_EQ((std::pair{log.Started, log.Stopped}), (std::pair{1, 1}));
        // RequestStop reaches both engines before the first Stop, so no engine's wait holds back
        // the request to the next one.
        EXPECT_EQ(order, (std::vector<std::string>{"request", "request", "stop", "stop"}))
            << "every engine is asked to end before the first is waited for";
        // Clear destroys the engines (both logs marked Freed) and empties the list.
        search.Clear();
        for (const auto& log : logs)
            EXPECT_TRUE(log.Freed);
        EXPECT_EQ(search.Count(), 0u);

        search.AddItem(std::make_unique<TScriptedEngine>(false, logs[0]));
        // The engine added after Clear still refers to logs[0]; resetting the log leaves only what
        // the aggregator's destructor does: one Stop, then the free.
        logs[0] = {};
    }
    EXPECT_EQ(logs[0].Stopped, 1) << "destruction stops before it frees";
    EXPECT_TRUE(logs[0].Freed);
}

TEST(TaskPool, ATaskWaitingForAThreadIsCancelledAtOnce)
{
    // With one thread, the second task cannot start until the first ends.
    TTaskPool pool(1);
    std::promise<void> release;
    auto released = release.get_future().share();
    std::promise<void> running;
    auto busy = pool.Run([&](TPoolTask&) {
        running.set_value();
        released.wait();
    });
    // Waiting here ensures the busy task holds the only thread, so the next task is sure to be
    // queued.
    running.get_future().wait();
    std::atomic<bool> ran{false};
    auto queued = pool.Run([&](TPoolTask&) { ran = true; });
    EXPECT_EQ(busy->Status(), TPoolTask::tsRunning);
    EXPECT_EQ(queued->Status(), TPoolTask::tsWaiting);

    // Cancelling a queued task ends it at once: Wait returns while the thread is still blocked on
    // the busy task.
    queued->Cancel();
    queued->Wait();
    EXPECT_EQ(queued->Status(), TPoolTask::tsCancelled);
    release.set_value();
    busy->Wait();
    EXPECT_EQ(busy->Status(), TPoolTask::tsCompleted);
    EXPECT_FALSE(ran) << "a cancelled task never runs";
}

TEST(TaskPool, TasksRunInParallelSeeCancellationAndEndFaultedOnAnException)
{
    // Eight threads for four tasks, so all four can run together.
    TTaskPool pool(8);
    constexpr int Tasks = 4;
    std::atomic<int> started{0};
    std::vector<std::shared_ptr<TPoolTask>> tasks;
    for (int i = 0; i < Tasks; ++i) {
        tasks.push_back(pool.Run([&](TPoolTask& ATask) {
            ++started;
            // Every task waits for all the others: only parallel tasks get past this.
            while (started < Tasks && !ATask.IsCancelled())
                std::this_thread::yield();
            // Past the first loop, a task ends only by seeing cancellation, so the cancelled
            // status also covers a task that was running when cancelled.
            while (!ATask.IsCancelled())
                std::this_thread::yield();
        }));
    }
    // Waits until all four have started; if the pool ran fewer at once, the running tasks would
    // spin until cancelled and this loop would never end.
    while (started < Tasks)
        std::this_thread::yield();
    for (const auto& task : tasks) {
        task->Cancel();
        task->Wait();
        EXPECT_EQ(task->Status(), TPoolTask::tsCancelled);
    }

    // An exception thrown by the task body leaves the task faulted instead of escaping the pool.
    auto failing = pool.Run([](TPoolTask&) { throw std::runtime_error("no driver"); });
    failing->Wait();
    EXPECT_EQ(failing->Status(), TPoolTask::tsFaulted);
}
