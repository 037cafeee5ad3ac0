#pragma once

// Name lookups of the relay, off its I/O threads. Resolve and Shutdown may be called from any
// thread; results are handed to the executor each lookup was started with.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/ip/address_v4.hpp>

// The IPv4 addresses of a host name, or why there are none.
struct TResolveResult {
    std::vector<asio::ip::address_v4> Addresses;
    // The system's message when the lookup failed; empty on success.
    std::string Error;
};

// Looks the name up with the system's resolver and blocks until it answers.
TResolveResult LookupIPv4(const std::string& AHost);

// How many lookups a resolver runs at once, and how many more it keeps waiting.
struct TResolverLimits {
    std::size_t Threads = 4;
    std::size_t QueueLength = 256;
};

// Runs name lookups on a few threads of its own, so that a slow lookup holds up no I/O thread and
// a flood of names never becomes a flood of threads: the threads start as lookups come, up to
// Threads, and lookups beyond those wait in a queue of at most QueueLength. A lookup that finds
// the queue full fails at once.
class THostResolver {
public:
    using TLookup = std::function<TResolveResult(const std::string& AHost)>;
    using THandler = std::function<void(TResolveResult AResult)>;

    // The message of a lookup refused because the queue is full.
    static constexpr const char* QueueFullError = "Too many name lookups at once";

    explicit THostResolver(TLookup ALookup = LookupIPv4, TResolverLimits ALimits = {});
    // Shuts down.
    ~THostResolver();
    THostResolver(const THostResolver&) = delete;
    THostResolver& operator=(const THostResolver&) = delete;

    // AHandler is later posted to AExecutor with the result, unless Shutdown comes first.
    void Resolve(std::string AHost, asio::any_io_executor AExecutor, THandler AHandler);

    // From its return on, no handler is posted any more: the handlers of queued lookups are
    // destroyed here, and lookups still running end unheard on their threads, which then end
    // too. Must run before the execution context behind the executors goes away.
    void Shutdown();

private:
    struct TShared;
    std::shared_ptr<TShared> FShared;
};
