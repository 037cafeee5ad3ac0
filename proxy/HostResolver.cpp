#include "HostResolver.h"

#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <asio/post.hpp>

namespace {

struct TJob {
    std::string Host;
    asio::any_io_executor Executor;
    THostResolver::THandler Handler;
};

void Deliver(TJob& AJob, TResolveResult AResult)
{
    asio::post(AJob.Executor, [handler = std::move(AJob.Handler), result = std::move(AResult)]() mutable {
        handler(std::move(result));
    });
}

} // namespace

// Shared by the resolver and its threads: the threads are detached, because a lookup cannot be
// interrupted and stopping must not wait for a slow one, so each keeps this alive until it ends.
struct THostResolver::TShared {
    TLookup Lookup;
    TResolverLimits Limits;
    std::mutex Lock;
    std::condition_variable Queued;
    std::deque<TJob> Queue;
    std::list<TJob> Running;
    std::size_t Threads = 0;
    std::size_t Idle = 0;
    bool Shutdown = false;

    static void Work(const std::shared_ptr<TShared>& AShared);
};

void THostResolver::TShared::Work(const std::shared_ptr<TShared>& AShared)
{
    TShared& shared = *AShared;
    std::unique_lock lock(shared.Lock);
    for (;;) {
        ++shared.Idle;
        shared.Queued.wait(lock, [&] { return shared.Shutdown || !shared.Queue.empty(); });
        --shared.Idle;
        if (shared.Shutdown)
            break;
        shared.Running.push_front(std::move(shared.Queue.front()));
        shared.Queue.pop_front();
        const auto job = shared.Running.begin();
        const std::string host = job->Host;
        lock.unlock();
        TResolveResult result = shared.Lookup(host);
        lock.lock();
        // Handed over under the lock, so that Shutdown either comes first or waits for the post.
        if (shared.Shutdown)
            break;
        Deliver(*job, std::move(result));
        shared.Running.erase(job);
    }
    --shared.Threads;
}

THostResolver::THostResolver(TLookup ALookup, TResolverLimits ALimits) : FShared(std::make_shared<TShared>())
{
    FShared->Lookup = std::move(ALookup);
    FShared->Limits = ALimits;
}

THostResolver::~THostResolver()
{
    Shutdown();
}

void THostResolver::Resolve(std::string AHost, asio::any_io_executor AExecutor, THandler AHandler)
{
    TJob job{std::move(AHost), std::move(AExecutor), std::move(AHandler)};
    std::lock_guard lock(FShared->Lock);
    if (FShared->Shutdown)
        return;
    if (FShared->Queue.size() >= FShared->Limits.QueueLength) {
        Deliver(job, TResolveResult{{}, QueueFullError});
        return;
    }
    FShared->Queue.push_back(std::move(job));
    if (FShared->Idle >= FShared->Queue.size() || FShared->Threads >= FShared->Limits.Threads) {
        FShared->Queued.notify_one();
        return;
    }
    try {
        std::thread([shared = FShared] { TShared::Work(shared); }).detach();
        ++FShared->Threads;
    } catch (const std::system_error&) {
        // No thread to be had now: a running thread takes the lookup in turn; with none, it fails.
        if (FShared->Threads == 0) {
            Deliver(FShared->Queue.back(), TResolveResult{{}, "cannot start a name lookup"});
            FShared->Queue.pop_back();
        }
    }
}

void THostResolver::Shutdown()
{
    std::deque<TJob> dropped;
    std::list<TJob> abandoned;
    {
        std::lock_guard lock(FShared->Lock);
        FShared->Shutdown = true;
        dropped.swap(FShared->Queue);
        // Their threads find Shutdown set and touch the jobs no more.
        abandoned.swap(FShared->Running);
        FShared->Queued.notify_all();
    }
    // The handlers, and the connections they hold, go here, outside the lock.
}
