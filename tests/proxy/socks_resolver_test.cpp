#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include "HostResolver.h"

namespace {

constexpr auto Guard = std::chrono::seconds(10);

// A lookup that answers at once, except for "slow." names, which wait until released.
class TGatedLookup {
public:
    TResolveResult operator()(const std::string& AHost)
    {
        if (AHost.starts_with("slow.")) {
            std::unique_lock lock(FLock);
            ++FWaiting;
            FChanged.notify_all();
            FChanged.wait(lock, [&] { return FReleased; });
        }
        TResolveResult result;
        if (AHost == "missing.test")
            result.Error = "Name or service not known";
        else
            result.Addresses.push_back(asio::ip::make_address_v4("192.0.2.1"));
        return result;
    }
    bool WaitUntilWaiting(int ACount)
    {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, Guard, [&] { return FWaiting >= ACount; });
    }
    void Release()
    {
        std::lock_guard lock(FLock);
        FReleased = true;
        FChanged.notify_all();
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    int FWaiting = 0;
    bool FReleased = false;
};

// An io_context served by one thread while the test runs.
struct TIoThread {
    asio::io_context Io;
    asio::executor_work_guard<asio::io_context::executor_type> Work = asio::make_work_guard(Io);
    std::thread Thread{[this] { Io.run(); }};
    ~TIoThread()
    {
        Work.reset();
        Thread.join();
    }
};

TEST(HostResolver, SlowLookupHoldsUpNoOther)
{
    auto gate = std::make_shared<TGatedLookup>();
    TIoThread io;
    THostResolver resolver([gate](const std::string& AHost) { return (*gate)(AHost); });

    std::promise<TResolveResult> slow;
    resolver.Resolve("slow.example", io.Io.get_executor(),
                     [&](TResolveResult AResult) { slow.set_value(std::move(AResult)); });
    ASSERT_TRUE(gate->WaitUntilWaiting(1));

    std::promise<TResolveResult> fast, missing;
    resolver.Resolve("fast.example", io.Io.get_executor(),
                     [&](TResolveResult AResult) { fast.set_value(std::move(AResult)); });
    resolver.Resolve("missing.test", io.Io.get_executor(),
                     [&](TResolveResult AResult) { missing.set_value(std::move(AResult)); });

    auto fastResult = fast.get_future();
    ASSERT_EQ(fastResult.wait_for(Guard), std::future_status::ready);
    const auto fastValue = fastResult.get();
    EXPECT_TRUE(fastValue.Error.empty());
    ASSERT_EQ(fastValue.Addresses.size(), 1u);
    EXPECT_EQ(fastValue.Addresses[0].to_string(), "192.0.2.1");

    auto missingResult = missing.get_future();
    ASSERT_EQ(missingResult.wait_for(Guard), std::future_status::ready);
    EXPECT_EQ(missingResult.get().Error, "Name or service not known");

    gate->Release();
    auto slowResult = slow.get_future();
    ASSERT_EQ(slowResult.wait_for(Guard), std::future_status::ready);
    EXPECT_TRUE(slowResult.get().Error.empty());
}

int ThreadCount()
{
    std::ifstream status("/proc/self/status");
    for (std::string key; status >> key;) {
        if (key == "Threads:") {
            int count = 0;
            status >> count;
            return count;
        }
    }
    return -1;
}

TEST(HostResolver, AFloodOfNamesTakesNoMoreThreadsThanTheLimitAndOverflowFailsAtOnce)
{
    constexpr int Lookups = 1000;
    constexpr TResolverLimits Limits{2, 8};
    auto gate = std::make_shared<TGatedLookup>();
    TIoThread io;
    THostResolver resolver([gate](const std::string& AHost) { return (*gate)(AHost); }, Limits);
    const int threadsBefore = ThreadCount();

    std::atomic<int> refused = 0, resolved = 0;
    std::mutex lock;
    std::condition_variable changed;
    for (int i = 0; i < Lookups; ++i)
        resolver.Resolve("slow." + std::to_string(i), io.Io.get_executor(), [&](TResolveResult AResult) {
            ++(AResult.Error == THostResolver::QueueFullError ? refused : resolved);
            std::lock_guard guard(lock);
            changed.notify_all();
        });
    const int atMostRunning = static_cast<int>(Limits.Threads + Limits.QueueLength);
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, Guard, [&] { return refused >= Lookups - atMostRunning; }));
    }
    ASSERT_TRUE(gate->WaitUntilWaiting(static_cast<int>(Limits.Threads)));
    EXPECT_LE(ThreadCount(), threadsBefore + static_cast<int>(Limits.Threads));
    EXPECT_EQ(resolved.load(), 0);

    gate->Release();
    std::unique_lock guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, Guard, [&] { return refused + resolved == Lookups; }));
    EXPECT_GE(resolved.load(), static_cast<int>(Limits.QueueLength));
}

TEST(HostResolver, HandlersRunOnTheGivenExecutor)
{
    TIoThread io;
    THostResolver resolver([](const std::string&) { return TResolveResult{{}, "x"}; });
    std::promise<std::thread::id> ranOn;
    resolver.Resolve("a", io.Io.get_executor(), [&](TResolveResult) { ranOn.set_value(std::this_thread::get_id()); });
    auto result = ranOn.get_future();
    ASSERT_EQ(result.wait_for(Guard), std::future_status::ready);
    EXPECT_EQ(result.get(), io.Thread.get_id());
}

TEST(HostResolver, AfterShutdownNoHandlerRunsAndTheHandlerIsReleased)
{
    auto gate = std::make_shared<TGatedLookup>();
    auto resolver = std::make_unique<THostResolver>([gate](const std::string& AHost) { return (*gate)(AHost); });
    auto owned = std::make_shared<int>(1); // stands for the connection a handler keeps alive
    std::weak_ptr<int> watch = owned;
    bool ran = false;
    {
        TIoThread io;
        resolver->Resolve("slow.one", io.Io.get_executor(), [&ran, owned](TResolveResult) { ran = true; });
        owned.reset();
        ASSERT_TRUE(gate->WaitUntilWaiting(1));
        resolver->Shutdown();
        EXPECT_TRUE(watch.expired());
        resolver->Resolve("fast.two", io.Io.get_executor(), [&ran](TResolveResult) { ran = true; });
        gate->Release();
    } // the io_context is gone; the lookup thread finishes with nobody to tell
    resolver.reset();
    EXPECT_FALSE(ran);
}

TEST(HostResolver, SystemLookupOfLocalhostAndOfAnEmptyName)
{
    const auto local = LookupIPv4("localhost");
    EXPECT_TRUE(local.Error.empty()) << local.Error;
    ASSERT_FALSE(local.Addresses.empty());
    EXPECT_EQ(local.Addresses[0].to_string(), "127.0.0.1");

    EXPECT_FALSE(LookupIPv4("").Error.empty());
    EXPECT_FALSE(LookupIPv4(std::string("localhost\0.example", 18)).Error.empty());
}

} // namespace
