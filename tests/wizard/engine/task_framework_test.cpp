// Task state, the notify thread and the worker thread's stop and cancel.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/NotifyThread.h"
#include "engine/TaskState.h"
#include "engine/WorkThread.h"
#include "platform/Clock.h"

namespace {

// Opens once Set() was called; waits are generous so that a loaded machine does not fail them.
class TSignal {
public:
    void Set()
    {
        // Because the flag is set under the lock, a Wait that checked the flag just before cannot
        // miss the notification.
        std::lock_guard Guard(FLock);
        FSet = true;
        FChanged.notify_all();
    }
    bool Wait()
    {
        std::unique_lock Guard(FLock);
        // Returns false if 30 s pass without a Set.
        return FChanged.wait_for(Guard, std::chrono::seconds(30), [this] { return FSet; });
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FSet = false;
};

} // namespace

TEST(TaskState, ProgressTimesAndOutcomes)
{
    // 0xFFFFFF00 is 256 ms below the wrap, so the 600 ms advance crosses it, and TimeElapsed must
    // still read 600.
    platform::TManualClock Clock(0xFFFFFF00u); // the 32-bit tick counter wraps during the run
    TTaskState State(Clock);
    EXPECT_FALSE(State.IsRunning());
    State.SetText("старое");
    State.Start(4);
    EXPECT_TRUE(State.IsRunning());
    EXPECT_EQ(State.Text(), "старое") << "Start leaves the text";
    EXPECT_EQ(State.TimeRemain(), 0) << "no step done yet";
    State.StepProgress(3);
    EXPECT_EQ(State.Percents(), 75);
    Clock.Advance(600);
    EXPECT_EQ(State.TimeElapsed(), 600u);
    // 600 ms for 3 of 4 steps is 200 ms per step, which leaves 200 ms for the one remaining step.
    EXPECT_EQ(State.TimeRemain(), 200);

    State.UpdateDataSize(500);
    EXPECT_EQ(State.DataSpeed(), 0) << "within the first second the speed stays";
    Clock.Advance(1400);
    State.UpdateDataSize(500);
    // After 2000 ms of the run and two updates of 500, the speed reads 500.
    EXPECT_EQ(State.DataSpeed(), 500);

    // Fail after Stop sets the failure text and the outcome, while the stop flag stays set until
    // Reset.
    State.Stop("Операция прервана", false);
    State.Fail("Нет связи с ККТ");
    EXPECT_TRUE(State.Completed());
    EXPECT_FALSE(State.Succeeded());
    EXPECT_EQ(State.Text(), "Ошибка");
    EXPECT_EQ(State.FailedInfo(), "Нет связи с ККТ");
    EXPECT_THROW(State.CheckStopFlag(), EAbort);
    State.Reset();
    EXPECT_NO_THROW(State.CheckStopFlag());

    State.Start(0);
    // Zero steps gives 0 percent, with no division by the step count.
    EXPECT_EQ(State.Percents(), 0);
    EXPECT_EQ(State.FailedInfo(), "") << "a new run forgets the old failure";
    State.Success();
    EXPECT_TRUE(State.Succeeded());
    EXPECT_EQ(State.Text(), "") << "no success text was set";

    State.Start(1);
    State.UserCancel();
    EXPECT_TRUE(State.UserCancelled());
    EXPECT_EQ(State.Text(), "Операция отменена");
    EXPECT_EQ(State.FailedInfo(), "Операция отменена пользователем");
    // The abort carries the short notice as its text, not the longer FailedInfo.
    try {
        State.CheckStopFlag();
    } catch (const EAbort& E) {
        EXPECT_STREQ(E.what(), "Операция отменена");
    }
}

TEST(NotifyThread, RunsItsBodyOnceStartedAndKeepsWhatEndedIt)
{
    TSignal Ran;
    std::atomic<bool> SawTerminated{false};
    // The body spins until it sees Terminate and then throws. The thread keeps the exception's
    // text as FatalMessage and still runs the terminate callback.
    TNotifyThread Thread([&](TNotifyThread& ASender) {
        Ran.Set();
        while (!ASender.Terminated())
            std::this_thread::yield();
        SawTerminated = true;
        throw EOrvaneError("конец");
    });
    std::atomic<bool> Terminated{false};
    Thread.SetOnTerminate([&] { Terminated = true; });
    Thread.Start();
    ASSERT_TRUE(Ran.Wait());
    Thread.Terminate();
    Thread.WaitFor();
    EXPECT_TRUE(SawTerminated);
    EXPECT_TRUE(Terminated);
    EXPECT_TRUE(Thread.Finished());
    EXPECT_EQ(Thread.FatalMessage(), "конец");

    TNotifyThread NeverStarted([](TNotifyThread&) {});
    NeverStarted.WaitFor(); // returns at once
}

namespace {

// Waits in a loop that looks at the stop flag, as a real task's pauses do.
class TLoopingTask : public TWorkThread {
public:
    // Waits for the worker here because DoExecute belongs to this derived class, which is
    // destroyed before the base class could wait.
    ~TLoopingTask() override { WaitForWorker(); }
    TSignal Looping;
    std::atomic<int> Runs{0};
    std::atomic<bool> EndAtOnce{false};

protected:
    void DoExecute() override
    {
        ++Runs;
        State().Start(1);
        try {
            Looping.Set();
            while (!EndAtOnce) {
                // A stop arrives here as the exception that CheckStopFlag throws, and the catch
                // below turns it into a failed state.
                State().CheckStopFlag();
                std::this_thread::yield();
            }
            State().SetSuccessText("готово");
            State().Success();
        } catch (const std::exception& E) {
            State().Fail(E.what());
        }
    }
};

} // namespace

TEST(WorkThread, StopEndsARunningBodyAtItsNextCheck)
{
    TLoopingTask Task;
    std::atomic<int> Completions{0};
    Task.SetOnCompleted([&](TWorkThread&) { ++Completions; });
    // Stop before any Execute leaves the state untouched and calls no completion.
    Task.Stop(); // never executed: nothing happens
    EXPECT_FALSE(Task.State().Completed());

    Task.Execute();
    EXPECT_TRUE(Task.State().IsRunning());
    EXPECT_TRUE(Task.Started());
    ASSERT_TRUE(Task.Looping.Wait());
    // Stop returns only after the body has ended and the completion callback has run, as the
    // checks right after show.
    Task.Stop();
    EXPECT_FALSE(Task.Started());
    EXPECT_EQ(Completions, 1);
    EXPECT_TRUE(Task.State().Completed());
    EXPECT_FALSE(Task.State().Succeeded());
    EXPECT_EQ(Task.State().Text(), "Ошибка");
    EXPECT_EQ(Task.State().FailedInfo(), "Операция отменена");

    Task.Stop(); // already ended: ignored
    EXPECT_EQ(Task.State().FailedInfo(), "Операция отменена");

    Task.EndAtOnce = true;
    Task.Execute();
    // Polling Started lets the body finish first, so Cancel meets a run that has already ended.
    while (Task.Started()) // the body has ended before the owner cancels
        std::this_thread::yield();
    Task.Cancel(); // waits for the body; its notice does not replace the final text
    EXPECT_EQ(Task.Runs, 2);
    EXPECT_TRUE(Task.State().Succeeded());
    EXPECT_EQ(Task.State().Text(), "готово");
    EXPECT_EQ(Completions, 2);
}

TEST(WorkThread, AStopRightAfterExecuteStillReachesTheBody)
{
    // A Stop right after Execute may arrive before the body starts. The 50 attempts vary that
    // timing, and each attempt must still end as cancelled.
    for (int Attempt = 0; Attempt < 50; ++Attempt) {
        TLoopingTask Task;
        Task.Execute();
        Task.Stop();
        EXPECT_EQ(Task.State().FailedInfo(), "Операция отменена") << Attempt;
    }
}
