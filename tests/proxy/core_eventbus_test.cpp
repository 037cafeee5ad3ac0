/*
 * Tests of TEventBus, which delivers each posted text at once, on the posting thread, to every
 * handler subscribed to exactly that channel name. A subscription lasts as long as its handle, and
 * moving the handle keeps it alive. The global bus carries PostLog messages on "Log" and PostLogEx
 * messages on "LogEx".
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "EventBus.h"
#include "untLogger.h"

namespace {

TEST(EventBus, DeliversSynchronouslyToTheChannelsSubscribers)
{
    TEventBus bus;
    std::vector<std::string> log, logEx;
    const auto caller = std::this_thread::get_id();
    std::thread::id deliveredOn;
    auto a = bus.Subscribe("Log", [&](const std::string& m) {
        log.push_back(m);
        deliveredOn = std::this_thread::get_id();
    });
    auto b = bus.Subscribe("LogEx", [&](const std::string& m) { logEx.push_back(m); });

    bus.Post("Log", "one");
    EXPECT_EQ(log, std::vector<std::string>{"one"}); // delivered before Post returned
    EXPECT_EQ(deliveredOn, caller);
    bus.Post("LogEx", "two");
    // A channel without subscribers drops the message, and a post to one channel never reaches
    // another channel's handlers.
    bus.Post("Other", "three");
    EXPECT_EQ(log, std::vector<std::string>{"one"});
    EXPECT_EQ(logEx, std::vector<std::string>{"two"});
}

TEST(EventBus, SubscriptionEndsWithItsHandle)
{
    TEventBus bus;
    int count = 0;
    {
        auto s = bus.Subscribe("Log", [&](const std::string&) { ++count; });
        bus.Post("Log", "x");
        // The moved-to handle keeps the subscription, so the second post still counts; both
        // handles end with the block, so the third post is not seen, and count stays 2.
        auto moved = std::move(s);
        bus.Post("Log", "x");
    }
    bus.Post("Log", "x");
    EXPECT_EQ(count, 2);
}

TEST(EventBus, PostingFromManyThreadsWhileSubscribing)
{
    TEventBus bus;
    std::atomic<int> count{0};
    auto s = bus.Subscribe("Log", [&](const std::string&) { ++count; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
                bus.Post("Log", "m");
        });
    // Each LogEx subscription is made and dropped at once, so the bus changes its subscriber list
    // while other threads are posting to Log.
    for (int i = 0; i < 100; ++i)
        auto other = bus.Subscribe("LogEx", [](const std::string&) {});
    for (auto& t : threads)
        t.join();
    // 4 threads times 1000 posts: the exact total shows that no delivery was lost or doubled.
    EXPECT_EQ(count.load(), 4000);
}

TEST(EventBus, PostLogAndPostLogExUseTheGlobalBusChannels)
{
    std::vector<std::string> seen;
    auto a = GlobalEventBus().Subscribe("Log", [&](const std::string& m) { seen.push_back("Log:" + m); });
    auto b = GlobalEventBus().Subscribe("LogEx", [&](const std::string& m) { seen.push_back("LogEx:" + m); });
    PostLog("KKT disconnected");
    PostLogEx("KKT -> Proxy: 3b");
    EXPECT_EQ(seen, (std::vector<std::string>{"Log:KKT disconnected", "LogEx:KKT -> Proxy: 3b"}));
}

} // namespace
