/*
 * Creates a fresh network namespace and lets callers run code or programs inside it. The
 * constructor calls unshare on a throwaway thread, so only that thread moves and the caller stays
 * where it was. It then opens that thread's namespace file, and the kept descriptor holds the
 * namespace alive after the thread ends. Run enters the namespace with setns on another new thread
 * and carries any exception back to the caller. Exec builds on Run: it forks from inside that
 * thread, so the child starts in the namespace.
 */
#include "TestNetns.h"

#include <exception>
#include <fcntl.h>
#include <sched.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

TTestNetns::TTestNetns()
{
    // The descriptor comes from thread-self, not self, because only this thread left the process's
    // namespace.
    std::thread([this] {
        if (::unshare(CLONE_NEWNET) == 0)
            FFd.Reset(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC));
    }).join();
    // FFd stays invalid when either unshare or open failed, so one check covers both.
    if (!FFd.IsValid())
        throw std::runtime_error("cannot create a network namespace");
    if (Exec({"ip", "link", "set", "lo", "up"}).first != 0)
        throw std::runtime_error("cannot bring up the loopback of a new namespace");
}

std::string TTestNetns::Path() const
{
    // Other processes reach the namespace through this process's own descriptor table, so the path
    // works only while this process and FFd live.
    return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(FFd.Get());
}

void TTestNetns::Run(const std::function<void()>& AWork) const
{
    std::exception_ptr failure;
    // Each call uses a new thread because setns moves its thread for good. The thread is joined
    // before the rethrow, so failure is fully written when it is read.
    std::thread([&] {
        try {
            if (::setns(FFd.Get(), CLONE_NEWNET) != 0)
                throw std::runtime_error("cannot enter the test's network namespace");
            AWork();
        } catch (...) {
            failure = std::current_exception();
        }
    }).join();
    if (failure)
        std::rethrow_exception(failure);
}

std::pair<int, std::string> TTestNetns::Exec(const std::vector<std::string>& AArguments) const
{
    // The copy gives execvp writable char pointers. The pointers point into args, which must
    // outlive the Run call below.
    std::vector<std::string> args = AArguments;
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // The code stays -1 when pipe2 or waitpid fails, or when a signal ended the child. A failed
    // exec shows as 127.
    std::pair<int, std::string> result{-1, {}};
    Run([&] {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        // A child forked from this thread starts in the thread's namespace.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        char buffer[4096];
        // EOF comes only after every write end is closed. That is why the parent closed out[1]
        // above; the child's copy closes when the child exits.
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof(buffer))) > 0;)
            result.second.append(buffer, static_cast<std::size_t>(n));
        ::close(out[0]);
        int status = 0;
        if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            result.first = WEXITSTATUS(status);
    });
    return result;
}

bool RunningAsRoot()
{
    return ::geteuid() == 0;
}
