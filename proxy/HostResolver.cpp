#include "HostResolver.h"

#include <algorithm>
#include <thread>

#include <asio/post.hpp>

// One lookup in flight. Its thread and the resolver share it; whoever takes the lock first
// decides: the thread hands the result over, or Shutdown drops the handler.
struct THostResolver::TPending {
    std::mutex Lock;
    asio::any_io_executor Executor;
    THandler Handler;
    bool Done = false;
};

THostResolver::THostResolver(TLookup ALookup) : FLookup(std::move(ALookup)) {}

THostResolver::~THostResolver()
{
    Shutdown();
}

void THostResolver::Resolve(std::string AHost, asio::any_io_executor AExecutor, THandler AHandler)
{
    auto pending = std::make_shared<TPending>();
    pending->Executor = std::move(AExecutor);
    pending->Handler = std::move(AHandler);
    {
        std::lock_guard lock(FLock);
        if (FShutdown)
            return;
        std::erase_if(FPending, [](const std::shared_ptr<TPending>& p) {
            std::lock_guard pendingLock(p->Lock);
            return p->Done;
        });
        FPending.push_back(pending);
    }
    // Detached: a lookup cannot be interrupted, and stopping must not wait for a slow one. The
    // thread owns only its name, the lookup function and the shared record.
    auto lookupThread = [pending, host = std::move(AHost), lookup = FLookup]() mutable {
        TResolveResult result = lookup(host);
        std::lock_guard lock(pending->Lock);
        if (pending->Done)
            return;
        pending->Done = true;
        asio::post(pending->Executor,
                   [handler = std::move(pending->Handler), result = std::move(result)]() mutable {
                       handler(std::move(result));
                   });
        pending->Executor = {};
    };
    try {
        std::thread(std::move(lookupThread)).detach();
    } catch (...) {
        std::lock_guard lock(pending->Lock);
        pending->Done = true;
        pending->Handler = nullptr;
        throw;
    }
}

void THostResolver::Shutdown()
{
    std::vector<std::shared_ptr<TPending>> pending;
    {
        std::lock_guard lock(FLock);
        FShutdown = true;
        pending.swap(FPending);
    }
    for (const auto& p : pending) {
        std::lock_guard lock(p->Lock);
        p->Done = true;
        p->Handler = nullptr;
        p->Executor = {};
    }
}
