/*
 * Runs the systemctl program as a child process and turns any unsuccessful end into an exception.
 * RunSystemctl finds the executable and builds an argument vector. It spawns the child with
 * standard input from /dev/null and both standard output and standard error joined into one pipe.
 * It reads that pipe to its end, reaps the child, and raises an error with the command, how it
 * ended and its trimmed output unless it exited with code 0. The two small wrapper classes destroy
 * the spawn structures on every path, thrown errors included.
 */
#include "Systemctl.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cctype>
#include <cerrno>
#include <system_error>

#include "FerrolinkError.h"
#include "platform/FileDescriptor.h"

// Handed to posix_spawn so the child gets this process's environment.
extern char** environ;

namespace {

constexpr std::size_t ReadChunkSize = 4096;

std::string ErrorText(int AErr)
{
    return std::generic_category().message(AErr);
}

std::string SystemctlPath()
{
    // The first path whose file access() reports executable for the real user is used.
    for (const char* path : {"/usr/bin/systemctl", "/bin/systemctl"})
        if (::access(path, X_OK) == 0)
            return path;
    throw EFerrolinkError("systemctl is not found (looked in /usr/bin and /bin)");
}

class TSpawnFileActions {
public:
    TSpawnFileActions() { posix_spawn_file_actions_init(&FActions); }
    ~TSpawnFileActions() { posix_spawn_file_actions_destroy(&FActions); }
    TSpawnFileActions(const TSpawnFileActions&) = delete;
    TSpawnFileActions& operator=(const TSpawnFileActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &FActions; }

private:
    posix_spawn_file_actions_t FActions;
};

class TSpawnAttributes {
public:
    TSpawnAttributes() { posix_spawnattr_init(&FAttributes); }
    ~TSpawnAttributes() { posix_spawnattr_destroy(&FAttributes); }
    TSpawnAttributes(const TSpawnAttributes&) = delete;
    TSpawnAttributes& operator=(const TSpawnAttributes&) = delete;
    posix_spawnattr_t* Get() { return &FAttributes; }

private:
    posix_spawnattr_t FAttributes;
};

// Reads until end of stream, retrying on EINTR; any other read error ends the loop and returns
// what was gathered so far.
std::string ReadAll(int AFd)
{
    std::string text;
    char buffer[ReadChunkSize];
    for (;;) {
        const ssize_t n = ::read(AFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// Only trailing whitespace is dropped, so the final newline of systemctl's message stays out of
// the error text.
std::string Trimmed(std::string AText)
{
    while (!AText.empty() && std::isspace(static_cast<unsigned char>(AText.back())))
        AText.pop_back();
    return AText;
}

} // namespace

void RunSystemctl(const std::vector<std::string>& AArgs)
{
    const std::string program = SystemctlPath();
    std::string commandText = "systemctl";
    // argv[0] is "systemctl" whichever path was found; the pointers into AArgs stay valid because
    // AArgs outlives the spawn.
    std::vector<char*> argv{const_cast<char*>("systemctl")};
    for (const auto& arg : AArgs) {
        argv.push_back(const_cast<char*>(arg.c_str()));
        commandText += " " + arg;
    }
    argv.push_back(nullptr);

    int pipeFds[2];
    // O_CLOEXEC keeps the pipe's own descriptors out of the child; only the dup2 copies on
    // descriptors 1 and 2 survive exec.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw EFerrolinkError(fmt::format("cannot run {}: {}", commandText, ErrorText(errno)));
    platform::TFileDescriptor readEnd(pipeFds[0]);
    platform::TFileDescriptor writeEnd(pipeFds[1]);

    TSpawnFileActions actions;
    posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.Get(), writeEnd.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.Get(), writeEnd.Get(), STDERR_FILENO);

    // The service host blocks and ignores signals of its own; systemctl gets the defaults back.
    TSpawnAttributes attributes;
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP})
        sigaddset(&defaults, sig);
    // The flags below are what make posix_spawn apply the empty mask and the default dispositions.
    posix_spawnattr_setsigmask(attributes.Get(), &noSignals);
    posix_spawnattr_setsigdefault(attributes.Get(), &defaults);
    posix_spawnattr_setflags(attributes.Get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int spawnError = ::posix_spawn(&pid, program.c_str(), actions.Get(), attributes.Get(), argv.data(), environ);
    // The parent's write end must be closed before reading, or ReadAll would never see end of
    // stream; it is closed on the failure path too.
    writeEnd.Close();
    if (spawnError != 0)
        throw EFerrolinkError(fmt::format("cannot run {}: {}", commandText, ErrorText(spawnError)));

    // Reading comes before waitpid: a child that filled the pipe would block on its write while
    // the parent waited for it to exit.
    const std::string output = Trimmed(ReadAll(readEnd.Get()));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return;
    // For example, "systemctl enable x" exiting with 1 gives "systemctl enable x failed (exit code
    // 1): " followed by its output.
    const std::string how = WIFEXITED(status) ? fmt::format("exit code {}", WEXITSTATUS(status))
                                              : fmt::format("signal {}", WTERMSIG(status));
    throw EFerrolinkError(output.empty() ? fmt::format("{} failed ({})", commandText, how)
                                         : fmt::format("{} failed ({}): {}", commandText, how, output));
}
