// The runner of the pages' slow work: the work runs off the calling thread, its end comes back
// only when asked for, on the asking thread, with what the work raised.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "core/OrvaneError.h"
#include "flow/TaskRunner.h"

namespace {

TEST(ThreadTaskRunner, TheEndComesBackOnThePollingThread)
{
    TThreadTaskRunner Runner;
    std::promise<void> Release;
    auto Released = Release.get_future().share();
    std::thread::id WorkThread;
    std::thread::id DoneThread;
    Runner.Start(
        [&] {
            WorkThread = std::this_thread::get_id();
            Released.wait();
        },
        [&](std::exception_ptr AFailure) {
            EXPECT_FALSE(AFailure);
            DoneThread = std::this_thread::get_id();
        });
    EXPECT_TRUE(Runner.Busy());
    EXPECT_FALSE(Runner.Poll());
    // One piece of work at a time.
    EXPECT_THROW(Runner.Start([] {}, [](std::exception_ptr) {}), EOrvaneError);
    Release.set_value();
    Runner.Wait();
    EXPECT_FALSE(Runner.Busy());
    EXPECT_NE(WorkThread, std::this_thread::get_id());
    EXPECT_EQ(DoneThread, std::this_thread::get_id());
}

TEST(ThreadTaskRunner, WhatTheWorkRaisesReachesItsEnd)
{
    TThreadTaskRunner Runner;
    std::string Message;
    Runner.Start([] { throw EOrvaneError("Ошибка 5, нет связи"); },
                 [&](std::exception_ptr AFailure) {
                     try {
                         std::rethrow_exception(AFailure);
                     } catch (const std::exception& E) {
                         Message = E.what();
                     }
                 });
    Runner.Wait();
    EXPECT_EQ(Message, "Ошибка 5, нет связи");
}

TEST(InlineTaskRunner, RunsTheWorkAndItsEndAtOnce)
{
    TInlineTaskRunner Runner;
    int Steps = 0;
    Runner.Start([&] { Steps += 1; }, [&](std::exception_ptr AFailure) { Steps += AFailure ? 100 : 10; });
    EXPECT_EQ(Steps, 11);
    EXPECT_FALSE(Runner.Busy());
}

} // namespace
