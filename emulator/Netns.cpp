/*
 * Holds a network namespace as an open descriptor. Any entering of it happens on a short-lived
 * thread, so the calling thread's own namespace never changes. Create makes a new namespace on
 * such a thread and keeps its descriptor. Open takes an existing one by name or path. Socket uses
 * RunInside so that the socket belongs to the namespace.
 */
#include "Netns.h"

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace kktemu {

namespace {

[[noreturn]] void ThrowErrno(const std::string& AWhat)
{
    throw std::system_error(errno, std::generic_category(), AWhat);
}

} // namespace

std::shared_ptr<TNetns> TNetns::Create()
{
    int fd = -1;
    int error = 0;
    // unshare moves only the calling thread, so a thread of its own does it and leaves.
    std::thread([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            error = errno;
            return;
        }
        fd = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            error = errno;
    }).join();
    if (fd < 0)
        throw std::system_error(error, std::generic_category(), "cannot create a network namespace");
    // Built with new because the constructor is private and make_shared cannot reach it.
    return std::shared_ptr<TNetns>(new TNetns(platform::TFileDescriptor(fd)));
}

std::shared_ptr<TNetns> TNetns::Open(const std::string& AWhere)
{
    std::string path = AWhere;
    // "test" becomes /run/netns/test, while "/proc/1/ns/net" is used as given.
    if (path.empty())
        path = "/proc/self/ns/net";
    else if (path.find('/') == std::string::npos)
        path = "/run/netns/" + path;
    platform::TFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.IsValid())
        ThrowErrno("cannot open the network namespace " + path);
    return std::shared_ptr<TNetns>(new TNetns(std::move(fd)));
}

void TNetns::RunInside(const std::function<void()>& AWork) const
{
    std::exception_ptr failure;
    std::thread([&] {
        try {
            if (::setns(FFd.Get(), CLONE_NEWNET) != 0)
                ThrowErrno("cannot enter a network namespace");
            AWork();
        } catch (...) {
            // An exception leaving a thread's function would call std::terminate, so it is carried
            // out and rethrown after join().
            failure = std::current_exception();
        }
    }).join();
    if (failure)
        std::rethrow_exception(failure);
}

int TNetns::Socket(int ADomain, int AType, int AProtocol) const
{
    int fd = -1;
    RunInside([&] {
        fd = ::socket(ADomain, AType | SOCK_CLOEXEC, AProtocol);
        if (fd < 0)
            ThrowErrno("socket");
    });
    // The caller owns this descriptor; it keeps the socket in the namespace after the thread has
    // ended.
    return fd;
}

} // namespace kktemu
