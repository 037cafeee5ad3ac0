#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/FileDescriptor.h"

// A network namespace held open by a descriptor. Sockets made inside a namespace stay in it,
// whichever thread uses them later.
namespace kktemu {

class TNetns {
public:
    // A new, empty namespace (only a loopback, down) that lives while this object or a socket
    // inside it does. Needs root.
    static std::shared_ptr<TNetns> Create();
    // An existing namespace: AWhere is a name of `ip netns` (/run/netns/<name>) or a path such as
    // /proc/<pid>/ns/net or /proc/<pid>/fd/<n>; empty: the namespace this process started in.
    // Throws std::system_error when it cannot be opened.
    static std::shared_ptr<TNetns> Open(const std::string& AWhere);

    int Fd() const { return FFd.Get(); }
    // Runs AWork on a thread of its own inside the namespace and returns once it has ended; an
    // exception of AWork reaches the caller.
    void RunInside(const std::function<void()>& AWork) const;
    // A socket made inside the namespace (close-on-exec); throws std::system_error.
    int Socket(int ADomain, int AType, int AProtocol) const;

private:
    explicit TNetns(platform::TFileDescriptor AFd) : FFd(std::move(AFd)) {}
    platform::TFileDescriptor FFd;
};

} // namespace kktemu
