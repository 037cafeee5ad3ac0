/*
 * Runs kkt-emulator as a child process and talks to it only through files in its private folder:
 * the port file it writes on start, the journal it appends to, and the control file the caller
 * replaces. The constructor builds the command line, forks and execs, then polls the port file.
 * SetFaults and ClearFaults count the journal's 'control ' lines before a change and wait for a
 * new one. Stop and the destructor signal and reap the child, and Alive reaps it early if it has
 * already exited.
 */
#include "EmulatorProcess.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sched.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

TEmulatorProcess::TEmulatorProcess(const std::vector<std::string>& AArguments, const std::string& ANetns)
{
    // The emulator writes its listening port here once it is up, and this file appearing is the
    // start-up signal polled for below.
    const auto portFile = FFolder.Path() + "/port";

    std::vector<std::string> args{KKT_EMULATOR_PATH, "--port-file", portFile, "--journal", FFolder.Path() + "/journal"};
    // Whether the caller passed this option itself, in which case no default is added for it.
    auto given = [&](const char* AOption) {
        return std::find(AArguments.begin(), AArguments.end(), AOption) != AArguments.end();
    };
    if (!given("--address"))
        args.insert(args.end(), {"--address", "127.0.0.1"});
    if (!given("--port"))
        args.insert(args.end(), {"--port", "0"});
    // A caller's --control counts only when a value follows it; its path is then kept for
    // SetFaults and no second --control is added.
    if (const auto control = std::find(AArguments.begin(), AArguments.end(), "--control");
        control != AArguments.end() && std::next(control) != AArguments.end()) {
        FControlFile = *std::next(control);
    } else {
        FControlFile = FFolder.Path() + "/control";
        args.insert(args.end(), {"--control", FControlFile});
    }
    args.insert(args.end(), AArguments.begin(), AArguments.end());
    // argv points into the strings of args, so args must stay alive and unchanged until execv; the
    // child gets its own copy through fork.
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // Taken before fork, so the child can tell whether the parent died before PR_SET_PDEATHSIG
    // took effect.
    const pid_t parent = ::getpid();
    FPid = ::fork();
    if (FPid < 0)
        throw std::runtime_error("fork failed");
    if (FPid == 0) {
        // The emulator must not outlive a test that crashed.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A parent that died between fork and prctl would never send the death signal, so the
        // child leaves with 126.
        if (::getppid() != parent)
            ::_exit(126);
        if (!ANetns.empty()) {
            const int ns = ::open(ANetns.c_str(), O_RDONLY | O_CLOEXEC);
            // A namespace that cannot be opened or entered ends the child with 125, and a failed
            // exec with 127; the parent sees a dead child and throws.
            if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0)
                ::_exit(125);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }

    // Start-up takes milliseconds; the limit only keeps a broken build from hanging the test.
    for (int i = 0; i < 1000; ++i) {
        std::ifstream in(portFile);
        unsigned port = 0;
        // The read fails while the file is absent or still empty, so polling goes on.
        if (in >> port) {
            FPort = static_cast<std::uint16_t>(port);
            return;
        }
        // A child that has already exited, for instance over a bad command line, ends the wait at
        // once instead of after the limit.
        if (!Alive())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Reached after about 1000 polls of 5 ms with no port, or once the child died; Stop kills and
    // reaps it, so the throw leaves no process behind.
    Stop();
    throw std::runtime_error("kkt-emulator did not start");
}

TEmulatorProcess::~TEmulatorProcess()
{
    Stop();
}

int TEmulatorProcess::Stop(int ASignal)
{
    // -1 is also returned when there is no child left, including one Alive has already reaped.
    int code = -1;
    if (FPid > 0) {
        ::kill(FPid, ASignal);
        int status = 0;
        // waitpid blocks until the child ends, so a child that ignores ASignal would hold Stop
        // here.
        if (::waitpid(FPid, &status, 0) == FPid && WIFEXITED(status))
            code = WEXITSTATUS(status);
        // Cleared so that the destructor's Stop does nothing after an explicit Stop.
        FPid = -1;
    }
    return code;
}

bool TEmulatorProcess::Alive()
{
    if (FPid <= 0)
        return false;
    int status = 0;
    // WNOHANG returns 0 while the child runs; once it returns the pid, the child is reaped and its
    // status is gone, and an error return still counts as alive.
    if (::waitpid(FPid, &status, WNOHANG) == FPid) {
        FPid = -1;
        return false;
    }
    return true;
}

std::vector<std::string> TEmulatorProcess::Journal() const
{
    std::vector<std::string> lines;
    std::ifstream in(FFolder.Path() + "/journal");
    // The journal is read afresh on each call, and a missing journal gives no lines.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> TEmulatorProcess::WaitForJournal(std::size_t ALines) const
{
    // Polls every 5 ms for up to 30 seconds and returns whatever is there, so the caller must
    // check the count itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto lines = Journal();
    while (lines.size() < ALines && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        lines = Journal();
    }
    return lines;
}

void TEmulatorProcess::SetFaults(const std::string& AText)
{
    // The count is taken first, so only a confirmation written after this change ends the wait.
    const auto before = ControlLines();
    const auto temp = FControlFile + ".new";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << AText;
    }
    // Writing a side file and then renaming it replaces the control file in one step, so the
    // emulator never reads a half-written file.
    fs::rename(temp, FControlFile);
    WaitForControlLine(before);
}

void TEmulatorProcess::ClearFaults()
{
    const auto before = ControlLines();
    // When there was no control file, remove returns false and there is nothing for the emulator
    // to confirm, so there is no wait.
    if (fs::remove(FControlFile))
        WaitForControlLine(before);
}

std::size_t TEmulatorProcess::ControlLines() const
{
    const auto lines = Journal();
    // rfind at position 0 tests for the prefix 'control '.
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [](const std::string& ALine) { return ALine.rfind("control ", 0) == 0; }));
}

void TEmulatorProcess::WaitForControlLine(std::size_t ABefore)
{
    // The emulator looks at the file every few milliseconds; the deadline is for a machine under
    // heavy load, and for an emulator that has died.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Needs at least one more control line than ABefore, and checks every 2 ms.
    while (ControlLines() <= ABefore) {
        if (std::chrono::steady_clock::now() > deadline || !Alive())
            throw std::runtime_error("kkt-emulator did not take up its control file " + FControlFile);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
