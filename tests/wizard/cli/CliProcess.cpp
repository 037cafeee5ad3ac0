#include "CliProcess.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The polling step of Wait. A timeout is noticed at most about one step late.
constexpr auto WaitStep = std::chrono::milliseconds(20);

std::string ReadWhole(const std::string& AFileName)
{
    std::ifstream In(AFileName, std::ios::binary);
    std::ostringstream Text;
    // A file that cannot be opened yields an empty string.
    Text << In.rdbuf();
    return Text.str();
}

} // namespace

std::vector<std::string> TCliResult::OutLines() const
{
    std::vector<std::string> Lines;
    std::istringstream In(Out);
    // getline splits on '\n' and a trailing newline adds no empty line. For example, "a\n\nb\n"
    // gives {"a", "", "b"}.
    for (std::string Line; std::getline(In, Line);)
        Lines.push_back(Line);
    return Lines;
}

std::string TCliResult::LastLine() const
{
    const auto Lines = OutLines();
    return Lines.empty() ? std::string() : Lines.back();
}

TCliProcess::TCliProcess(const std::vector<std::string>& AArguments, const std::string& ANetns,
                         const std::string& AInput, const std::string& ASystemctl)
{
    const auto OutFile = FFolder.Path() + "/out";
    const auto ErrFile = FFolder.Path() + "/err";
    const auto InFile = FFolder.Path() + "/in";
    // The input file is written before the fork, so the child opens it complete.
    std::ofstream(InFile, std::ios::binary) << AInput;

    // The argument vector is built before the fork, so the child only switches namespaces,
    // redirects and execs. Argv points into Args, which the child's copy of memory still holds.
    std::vector<std::string> Args{ORVANE_CLI_PATH};
    Args.insert(Args.end(), AArguments.begin(), AArguments.end());
    std::vector<char*> Argv;
    for (auto& Arg : Args)
        Argv.push_back(Arg.data());
    Argv.push_back(nullptr);

    // The parent's pid is taken before the fork. After PR_SET_PDEATHSIG, getppid shows whether the
    // parent already died before the child could ask to be killed with it.
    const pid_t Parent = ::getpid();
    FPid = ::fork();
    if (FPid < 0)
        throw std::runtime_error("fork failed");
    if (FPid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != Parent)
            ::_exit(126);
        // The namespace is opened by path, for example TTestNetns::Path(), which is
        // /proc/<pid>/fd/<n> of the test process.
        if (!ANetns.empty()) {
            const int Ns = ::open(ANetns.c_str(), O_RDONLY | O_CLOEXEC);
            if (Ns < 0 || ::setns(Ns, CLONE_NEWNET) != 0)
                ::_exit(125);
        }
        if (!ASystemctl.empty()) {
            // The steps run in order: a new mount namespace, then / made recursively private so
            // the mounts below stay out of the machine's own tree. Next comes a fresh tmpfs on
            // /run, in which both mkdir calls succeed. Last, ASystemctl is bound over
            // /usr/bin/systemctl.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", "/run", "tmpfs", 0, nullptr) != 0 || ::mkdir("/run/systemd", 0755) != 0 ||
                ::mkdir("/run/systemd/system", 0755) != 0 ||
                ::mount(ASystemctl.c_str(), "/usr/bin/systemctl", nullptr, MS_BIND, nullptr) != 0)
                ::_exit(123);
        }
        // These files are opened after the namespace switches, from the paths computed in the
        // parent.
        const int In = ::open(InFile.c_str(), O_RDONLY);
        const int Out = ::open(OutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int Err = ::open(ErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Each setup failure has its own exit code, which shows up in TCliResult::ExitCode: 126
        // for a lost parent, 125 for the namespace, 123 for the mounts, 124 for redirection and
        // 127 when exec fails.
        if (In < 0 || Out < 0 || Err < 0 || ::dup2(In, STDIN_FILENO) < 0 || ::dup2(Out, STDOUT_FILENO) < 0 ||
            ::dup2(Err, STDERR_FILENO) < 0)
            ::_exit(124);
        ::execv(Argv[0], Argv.data());
        ::_exit(127);
    }
}

TCliProcess::~TCliProcess()
{
    if (FPid > 0) {
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
    }
}

void TCliProcess::Signal(int ASignal)
{
    if (FPid > 0)
        ::kill(FPid, ASignal);
}

std::string TCliProcess::OutputSoFar() const
{
    // The child may still be writing, so this can be a partial output.
    return ReadWhole(FFolder.Path() + "/out");
}

TCliResult TCliProcess::Wait(std::chrono::seconds ALimit)
{
    TCliResult Result;
    int Status = 0;
    const auto Deadline = std::chrono::steady_clock::now() + ALimit;
    // Wait polls with WNOHANG rather than blocking, so the deadline can be enforced. With ALimit
    // at 60 s that is about 3000 steps of 20 ms.
    while (FPid > 0) {
        if (::waitpid(FPid, &Status, WNOHANG) == FPid) {
            FPid = -1;
            // A child ended by a signal leaves ExitCode at -1.
            if (WIFEXITED(Status))
                Result.ExitCode = WEXITSTATUS(Status);
            break;
        }
        if (std::chrono::steady_clock::now() >= Deadline) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
            FPid = -1;
            Result.TimedOut = true;
            break;
        }
        std::this_thread::sleep_for(WaitStep);
    }
    // The files are read only after the child is reaped, so they hold everything it wrote.
    Result.Out = ReadWhole(FFolder.Path() + "/out");
    Result.Err = ReadWhole(FFolder.Path() + "/err");
    return Result;
}

TCliResult RunCli(const std::vector<std::string>& AArguments, std::chrono::seconds ALimit, const std::string& ANetns,
                  const std::string& ASystemctl)
{
    // The process is a temporary with empty input. Its destructor runs after Wait has set FPid to
    // -1, so it kills nothing.
    return TCliProcess(AArguments, ANetns, {}, ASystemctl).Wait(ALimit);
}

// FFolder is declared before FDriver and FSerial, so it is already built when their initializers
// call FFolder.Path().
TCliEnvironment::TCliEnvironment()
    : FDriver("KASSOR_DRIVER_CONF", FFolder.Path() + "/kassor.conf"),
      FSerial("VANTREL_SERIAL_DIR", FFolder.Path() + "/serial")
{
    // The configuration file holds only a "[driver]" section.
    std::ofstream(DriverConfig()) << "[driver]\n";
    std::filesystem::create_directory(FFolder.Path() + "/serial");
}

std::vector<std::string> JournalCommands(const TEmulatorProcess& AEmulator)
{
    std::vector<std::string> Commands;
    for (const auto& Line : AEmulator.Journal())
        Commands.push_back(Line.substr(Line.find(' ') + 1));
    return Commands;
}
