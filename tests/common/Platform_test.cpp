/*
 * Checks the platform layer's clocks, thread ids, executable path and version text on a POSIX
 * system. TManualClock moves only through SleepMs and Advance. TRealClock is checked only for
 * never running backwards. The process-wide Clock() is swapped with SetClock and put back with
 * nullptr. Thread ids are compared with getpid and between threads, and the path test expects this
 * binary to be named common_platform_test.
 */
#include "platform/Clock.h"
#include "platform/ProgramPath.h"
#include "platform/ProgramVersion.h"
#include "platform/ThreadId.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace platform;

TEST(ManualClock, MovesOnlyWhenToldTo)
{
    // Starting at 1000, SleepMs(30000) gives 31000, Advance(5) gives 31005, and a zero sleep
    // leaves it there; reading NowMs twice shows that reading alone never moves it.
    TManualClock Clock(1000);
    EXPECT_EQ(Clock.NowMs(), 1000u);
    EXPECT_EQ(Clock.NowMs(), 1000u);
    Clock.SleepMs(30000);
    EXPECT_EQ(Clock.NowMs(), 31000u);
    Clock.Advance(5);
    EXPECT_EQ(Clock.NowMs(), 31005u);
    Clock.SleepMs(0);
    EXPECT_EQ(Clock.NowMs(), 31005u);
}

TEST(ManualClock, AdvancesFromManyThreadsAddUp)
{
    TManualClock Clock;
    std::vector<std::thread> Threads;
    // Four threads each sleep 1 ms a thousand times, and the total of 4000 holds only if no
    // concurrent advance is lost.
    for (int T = 0; T < 4; ++T) {
        Threads.emplace_back([&Clock] {
            for (int I = 0; I < 1000; ++I)
                Clock.SleepMs(1);
        });
    }
    for (auto& Thread : Threads)
        Thread.join();
    EXPECT_EQ(Clock.NowMs(), 4000u);
}

TEST(RealClock, NeverGoesBackwards)
{
    TRealClock Clock;
    std::uint64_t Last = Clock.NowMs();
    for (int I = 0; I < 1000; ++I) {
        const std::uint64_t Now = Clock.NowMs();
        ASSERT_GE(Now, Last);
        Last = Now;
    }
    Clock.SleepMs(0);
    EXPECT_GE(Clock.NowMs(), Last);
}

TEST(ProcessClock, IsRealUntilReplacedAndRealAgainWhenReset)
{
    EXPECT_NE(dynamic_cast<TRealClock*>(&platform::Clock()), nullptr);

    TManualClock Manual(42);
    SetClock(&Manual);
    EXPECT_EQ(&platform::Clock(), &Manual);
    // The call through Clock() reaches Manual, so 42 + 8 gives 50.
    platform::Clock().SleepMs(8);
    EXPECT_EQ(Manual.NowMs(), 50u);

    // Manual is a local, so the process clock is reset here before Manual goes out of scope at the
    // end of the test.
    SetClock(nullptr);
    EXPECT_NE(dynamic_cast<TRealClock*>(&platform::Clock()), nullptr);
}

TEST(ThreadId, IsTheKernelThreadIdAndDiffersBetweenThreads)
{
    EXPECT_EQ(CurrentThreadId(), static_cast<std::uint64_t>(getpid())); // the main thread's id is the process id
    std::set<std::uint64_t> Ids{CurrentThreadId()};
    std::vector<std::uint64_t> Seen(4);
    std::vector<std::thread> Threads;
    for (std::size_t I = 0; I < Seen.size(); ++I)
        Threads.emplace_back([&Seen, I] { Seen[I] = CurrentThreadId(); });
    for (auto& Thread : Threads)
        Thread.join();
    Ids.insert(Seen.begin(), Seen.end());
    // One main thread id plus four others makes five only if all of them are distinct.
    EXPECT_EQ(Ids.size(), 5u);
}

TEST(ProgramPath, NamesThisExecutableAndItsFolder)
{
    const std::string Path = ExecutablePath();
    EXPECT_EQ(std::filesystem::path(Path).filename(), "common_platform_test");
    EXPECT_TRUE(std::filesystem::is_regular_file(Path));
    // The folder, the delimiter and the file name rebuild the full path exactly, so
    // ExecutableFolder carries no trailing delimiter.
    EXPECT_EQ(ExecutableFolder() + PathDelimiter() + "common_platform_test", Path);
    EXPECT_EQ(PathDelimiter(), '/');
}

TEST(ProgramVersion, HasFourNumbers)
{
    EXPECT_TRUE(std::regex_match(ProgramVersionText(), std::regex(R"(\d+\.\d+\.\d+\.\d+)"))) << ProgramVersionText();
}

} // namespace
