#pragma once

#include <functional>
#include <memory>
#include <mutex>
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

// Runs name lookups off the I/O threads, each on a thread of its own, so that a slow lookup holds
// up nobody else. The result is handed to the executor the lookup was started with.
class THostResolver {
public:
    using TLookup = std::function<TResolveResult(const std::string& AHost)>;
    using THandler = std::function<void(TResolveResult AResult)>;

    explicit THostResolver(TLookup ALookup = LookupIPv4);
    // Shuts down.
    ~THostResolver();
    THostResolver(const THostResolver&) = delete;
    THostResolver& operator=(const THostResolver&) = delete;

    // AHandler is later posted to AExecutor with the result, unless Shutdown comes first.
    // Raises std::system_error when no thread can be started; AHandler is then dropped.
    void Resolve(std::string AHost, asio::any_io_executor AExecutor, THandler AHandler);

    // From its return on, no handler is posted any more: the handlers of lookups still running
    // are destroyed here, and those lookups end unheard on their own threads. Must run before
    // the execution context behind the executors goes away.
    void Shutdown();

private:
    struct TPending;
    TLookup FLookup;
    std::mutex FLock;
    bool FShutdown = false;
    std::vector<std::shared_ptr<TPending>> FPending;
};
