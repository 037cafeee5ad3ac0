#include "engine/ServiceManager_linux.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/FileDescriptor.h"

extern char** environ;

namespace {

constexpr std::size_t ReadChunk = 4096;
constexpr std::size_t MaxUnitNameLength = 255;

std::string UnitOf(const std::string& AName)
{
    return AName + ".service";
}

// systemd's active states in the page's terms.
std::uint32_t StateOf(const std::string& AActiveState)
{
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
    static TSystemctlServiceControl Control;
    return Control;
}

bool IsValidUnitName(const std::string& AName)
{
    if (AName.empty() || AName.size() > MaxUnitNameLength || AName.front() == '-')
        return false;
    for (const char C : AName) {
        const bool Plain = (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9');
        if (!Plain && std::string_view(":-_.\\@").find(C) == std::string_view::npos)
            return false;
    }
    return true;
}

std::optional<TServiceStatus> ParseSystemctlShow(const std::string& AText)
{
    std::map<std::string, std::string> Values;
    std::size_t Start = 0;
    while (Start < AText.size()) {
        auto End = AText.find('\n', Start);
        if (End == std::string::npos)
            End = AText.size();
        const auto Line = AText.substr(Start, End - Start);
        const auto Equals = Line.find('=');
        if (Equals != std::string::npos)
            Values[Line.substr(0, Equals)] = Line.substr(Equals + 1);
        Start = End + 1;
    }
    const auto Load = Values.find("LoadState");
    const auto Active = Values.find("ActiveState");
    if (Load == Values.end() || Active == Values.end() || Load->second.empty() || Load->second == "not-found")
        return std::nullopt;
    TServiceStatus Status;
    Status.CurrentState = StateOf(Active->second);
    return Status;
}

std::string TSystemctlServiceControl::DefaultProgram()
{
    for (const char* Path : {"/usr/bin/systemctl", "/bin/systemctl"})
        if (::access(Path, X_OK) == 0)
            return Path;
    return "/usr/bin/systemctl";
}

TSystemctlServiceControl::TSystemctlServiceControl(std::string AProgram, std::string ARunFolder)
    : FProgram(std::move(AProgram)), FRunFolder(std::move(ARunFolder))
{
}

bool TSystemctlServiceControl::Available(const std::string& AName) const
{
    struct stat Info {};
    return IsValidUnitName(AName) && ::stat(FRunFolder.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
}

std::optional<TServiceStatus> TSystemctlServiceControl::QueryStatus(const std::string& AName)
{
    if (!Available(AName))
        return std::nullopt;
    std::string Output;
    if (Run({"show", "--property=LoadState,ActiveState", "--", UnitOf(AName)}, Output) != 0)
        return std::nullopt;
    return ParseSystemctlShow(Output);
}

bool TSystemctlServiceControl::Start(const std::string& AName)
{
    std::string Output;
    return Available(AName) && Run({"start", "--no-block", "--no-ask-password", "--", UnitOf(AName)}, Output) == 0;
}

bool TSystemctlServiceControl::SetAutoStart(const std::string& AName)
{
    std::string Output;
    return Available(AName) && Run({"enable", "--no-ask-password", "--", UnitOf(AName)}, Output) == 0;
}

int TSystemctlServiceControl::Run(const std::vector<std::string>& AArguments, std::string& AOutput) const
{
    std::vector<char*> Argv{const_cast<char*>("systemctl")};
    for (const auto& Argument : AArguments)
        Argv.push_back(const_cast<char*>(Argument.c_str()));
    Argv.push_back(nullptr);

    int Pipe[2];
    if (::pipe2(Pipe, O_CLOEXEC) != 0)
        return -1;
    platform::TFileDescriptor ReadEnd(Pipe[0]);
    platform::TFileDescriptor WriteEnd(Pipe[1]);

    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&Actions, WriteEnd.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t Pid = 0;
    const int SpawnError = ::posix_spawn(&Pid, FProgram.c_str(), &Actions, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    WriteEnd.Close();
    if (SpawnError != 0)
        return -1;

    AOutput.clear();
    char Buffer[ReadChunk];
    for (;;) {
        const auto Count = ::read(ReadEnd.Get(), Buffer, sizeof Buffer);
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count <= 0)
            break;
        AOutput.append(Buffer, static_cast<std::size_t>(Count));
    }
    int Status = 0;
    while (::waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}
