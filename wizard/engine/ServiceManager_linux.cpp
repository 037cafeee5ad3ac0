/*
 * Answers the service requests on Linux by running systemctl and reading its standard output. Each
 * request first checks through Available that the name is a valid unit name and that systemd's run
 * folder exists. It then appends ".service" and runs the program through Run, with stdin and
 * stderr on /dev/null and stdout captured by a pipe. A non-zero exit code means no answer or a
 * refusal. Otherwise the text is parsed: ActiveState maps to the page's states, and UnitFileState
 * to a start-with-system flag. The system's control is one function-local static, built on first
 * use.
 */
#include "engine/ServiceManager_linux.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/FileDescriptor.h"

// The spawned systemctl inherits this process's environment.
extern char** environ;

namespace {

constexpr std::size_t ReadChunk = 4096;
constexpr std::size_t MaxUnitNameLength = 255;

std::string UnitOf(const std::string& AName)
{
    // The bare service name is turned into its unit: "proxy" becomes "proxy.service".
    return AName + ".service";
}

// systemd's active states in the page's terms.
std::uint32_t StateOf(const std::string& AActiveState)
{
    // "reloading" counts as running. Any state not listed here, such as "inactive" or "failed",
    // reads as stopped.
    if (AActiveState == "active" || AActiveState == "reloading")
        return ServiceRunning;
    if (AActiveState == "activating")
        return ServiceStartPending;
    if (AActiveState == "deactivating")
        return ServiceStopPending;
    return ServiceStopped;
}

} // namespace

IServiceControl& SystemServiceControl()
{
    static TSystemctlServiceControl control;
    return control;
}

bool IsValidUnitName(const std::string& AName)
{
    // Refusing a leading "-" keeps the name from being read as an option, on top of the "--"
    // placed before it on every command line.
    if (AName.empty() || AName.size() > MaxUnitNameLength || AName.front() == '-')
        return false;
    for (const char c : AName) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        // Only ASCII letters and digits count as plain, so a space, a "/" or any non-ASCII byte
        // refuses the name.
        if (!plain && std::string_view(":-_.\\@").find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

std::optional<TServiceStatus> ParseSystemctlShow(const std::string& AText)
{
    std::map<std::string, std::string> values;
    std::size_t start = 0;
    // Splits the text on newlines. A line without "=" is skipped, a repeated key keeps its last
    // value, and a trailing newline ends the loop because start then passes the size.
    while (start < AText.size()) {
        auto end = AText.find('\n', start);
        if (end == std::string::npos)
            end = AText.size();
        const auto line = AText.substr(start, end - start);
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
        start = end + 1;
    }
    const auto load = values.find("LoadState");
    const auto active = values.find("ActiveState");
    // Both keys must be present and LoadState non-empty and not "not-found". Other load states,
    // such as "loaded" or "masked", pass.
    if (load == values.end() || active == values.end() || load->second.empty() || load->second == "not-found")
        return std::nullopt;
    // CheckPoint and WaitHintMs stay 0, so StartServiceWait sleeps StartPollMinMs between queries
    // while the unit is activating.
    TServiceStatus status;
    status.CurrentState = StateOf(active->second);
    return status;
}

std::optional<bool> ParseUnitFileState(const std::string& AText)
{
    constexpr std::string_view Key = "UnitFileState=";
    // The first occurrence counts, and its value runs to the next newline or to the end of the
    // text.
    const auto at = AText.find(Key);
    if (at == std::string::npos)
        return std::nullopt;
    auto value = AText.substr(at + Key.size());
    value = value.substr(0, value.find('\n'));
    if (value.empty())
        return std::nullopt;
    // What `systemctl enable` makes; a runtime enabling goes with the next boot.
    return value == "enabled";
}

std::string TSystemctlServiceControl::DefaultProgram()
{
    // Returns the first of the two paths this process may execute. When neither is executable, the
    // first path is still returned, and the later spawn failure makes Run return -1.
    for (const char* path : {"/usr/bin/systemctl", "/bin/systemctl"})
        if (::access(path, X_OK) == 0)
            return path;
    return "/usr/bin/systemctl";
}

TSystemctlServiceControl::TSystemctlServiceControl(std::string AProgram, std::string ARunFolder)
    : FProgram(std::move(AProgram)), FRunFolder(std::move(ARunFolder))
{
}

bool TSystemctlServiceControl::Available(const std::string& AName) const
{
    struct stat info {};
    // Without the run folder, systemd is not running the system, so every request answers as not
    // installed or refused without running systemctl.
    return IsValidUnitName(AName) && ::stat(FRunFolder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<TServiceStatus> TSystemctlServiceControl::QueryStatus(const std::string& AName)
{
    if (!Available(AName))
        return std::nullopt;
    std::string output;
    if (Run({"show", "--property=LoadState,ActiveState", "--", UnitOf(AName)}, output) != 0)
        return std::nullopt;
    return ParseSystemctlShow(output);
}

bool TSystemctlServiceControl::Start(const std::string& AName)
{
    std::string output;
    // --no-block returns once the start job is queued, leaving the wait to StartServiceWait;
    // --no-ask-password keeps a missing right from prompting.
    return Available(AName) && Run({"start", "--no-block", "--no-ask-password", "--", UnitOf(AName)}, output) == 0;
}

std::optional<bool> TSystemctlServiceControl::StartsWithSystem(const std::string& AName)
{
    std::string output;
    if (!Available(AName) || Run({"show", "--property=UnitFileState", "--", UnitOf(AName)}, output) != 0)
        return std::nullopt;
    return ParseUnitFileState(output);
}

bool TSystemctlServiceControl::SetAutoStart(const std::string& AName)
{
    std::string output;
    // enable without --now only sets the unit to start with the system and does not start it.
    return Available(AName) && Run({"enable", "--no-ask-password", "--", UnitOf(AName)}, output) == 0;
}

int TSystemctlServiceControl::Run(const std::vector<std::string>& AArguments, std::string& AOutput) const
{
    // argv[0] is "systemctl" whatever path FProgram holds. The other entries point into
    // AArguments, which outlives the spawn.
    std::vector<char*> argv{const_cast<char*>("systemctl")};
    for (const auto& argument : AArguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int pipe[2];
    // O_CLOEXEC keeps both ends out of any other spawned program; the dup2 onto stdout gives the
    // child a copy without the flag.
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return -1;
    platform::TFileDescriptor readEnd(pipe[0]);
    platform::TFileDescriptor writeEnd(pipe[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawnError = ::posix_spawn(&pid, FProgram.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end is closed right after the spawn. That leaves the child as the only
    // writer, so the read loop sees end of file once the child exits.
    writeEnd.Close();
    if (spawnError != 0)
        return -1;

    AOutput.clear();
    char buffer[ReadChunk];
    for (;;) {
        // The whole output is read before waiting, so a child with a lot of output is not left
        // blocked on a full pipe; EINTR retries the read.
        const auto count = ::read(readEnd.Get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        AOutput.append(buffer, static_cast<std::size_t>(count));
    }
    int status = 0;
    // Retries while the wait is interrupted by a signal.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
