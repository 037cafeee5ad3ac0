#include "ServiceHost.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "FerrolinkError.h"
#include "platform/ProgramPath.h"

// The service framework on Linux: a foreground process under systemd. SIGTERM (systemd's stop) and
// SIGINT (Ctrl+C) are the stop request; installation writes and enables a systemd unit.

extern char** environ;

// ---------------------------------------------------------------------------------------------
// TService: default handlers

TService::TService(std::string AName, std::string ADisplayName, std::string ADescription)
    : FName(std::move(AName)), FDisplayName(std::move(ADisplayName)), FDescription(std::move(ADescription))
{
}

TService::~TService() = default;

void TService::ServiceStart(bool& AStarted)
{
    AStarted = true;
}

void TService::ServiceStop(bool& AStopped)
{
    AStopped = true;
}

void TService::ServicePause(bool& APaused)
{
    APaused = true;
}

void TService::ServiceContinue(bool& AContinued)
{
    AContinued = true;
}

void TService::ServiceShutdown() {}
void TService::ServiceBeforeInstall() {}
void TService::ServiceAfterInstall() {}
void TService::ServiceBeforeUninstall() {}
void TService::ServiceAfterUninstall() {}

bool TService::DoCustomControl(std::uint32_t)
{
    return false;
}

void TService::LogMessage(const std::string& AText, TEventType AType)
{
    {
        std::lock_guard lock(FEventLogLock);
        if (!FEventLog)
            FEventLog = std::make_unique<TEventLog>(FName);
        FEventLog->LogMessage(AText, AType);
    }
    if (AType == TEventType::etError) {
        fmt::print(stderr, "{}\n", AText);
        std::fflush(stderr);
    }
}

namespace {

namespace fs = std::filesystem;

constexpr const char* UnitFolderVariable = "FERROLINK_UNIT_DIR";
constexpr const char* SystemUnitFolder = "/etc/systemd/system";
constexpr const char* SystemdRunningMarker = "/run/systemd/system";
constexpr const char* WantsFolder = "multi-user.target.wants";

std::string ErrorText(int AErr)
{
    return std::generic_category().message(AErr);
}

// ---------------------------------------------------------------------------------------------
// Command line

enum class TAction { Run, Install, Uninstall, Help, Usage };

struct TCommandLine {
    TAction Action = TAction::Run;
    bool Silent = false;
};

std::string SwitchName(const std::string& AArg)
{
    std::string name = AArg;
    if (name.starts_with("--"))
        name.erase(0, 2);
    else if (name.starts_with('-') || name.starts_with('/'))
        name.erase(0, 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return name;
}

TCommandLine ParseCommandLine(const std::vector<std::string>& AArgs)
{
    TCommandLine result;
    bool install = false;
    bool uninstall = false;
    for (const auto& arg : AArgs) {
        const std::string name = SwitchName(arg);
        if (name == "INSTALL")
            install = true;
        else if (name == "UNINSTALL")
            uninstall = true;
        else if (name == "SILENT")
            result.Silent = true;
        else if (name == "HELP" || name == "H" || name == "?")
            return {TAction::Help, false};
        else
            return {TAction::Usage, false};
    }
    if (install && uninstall)
        result.Action = TAction::Usage;
    else if (install)
        result.Action = TAction::Install;
    else if (uninstall)
        result.Action = TAction::Uninstall;
    return result;
}

void PrintUsage(std::FILE* AOut, const std::string& ATitle, const std::string& AName)
{
    fmt::print(AOut,
               "{0}\n"
               "Usage: {1}                     run the service in the foreground (as systemd does)\n"
               "       {1} INSTALL [SILENT]    install and enable the systemd unit {1}.service\n"
               "       {1} UNINSTALL [SILENT]  stop, disable and remove it\n",
               ATitle, AName);
}

// ---------------------------------------------------------------------------------------------
// The unit file

class TFileDescriptor {
public:
    explicit TFileDescriptor(int AFd = -1) : FFd(AFd) {}
    ~TFileDescriptor() { Close(); }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;

    int Get() const { return FFd; }
    int Close()
    {
        const int result = FFd >= 0 ? ::close(FFd) : 0;
        FFd = -1;
        return result;
    }

private:
    int FFd;
};

// systemd expands "%" specifiers in every value and "$" variables in command lines.
std::string EscapeForSystemd(const std::string& AText)
{
    std::string result;
    for (char c : AText) {
        if (c == '%' || c == '$')
            result += c;
        result += c;
    }
    return result;
}

// The program's path as the first word of ExecStart=: C-style escapes for backslash, quotes and
// control characters, double quotes around a path that has blanks or quotes in it.
std::string ExecStartPath(const std::string& APath)
{
    bool quote = false;
    std::string word;
    for (char c : EscapeForSystemd(APath)) {
        const auto code = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            word += '\\';
            word += c;
            quote = quote || c == '"';
        } else if (code < 0x20 || code == 0x7F) {
            word += fmt::format("\\x{:02x}", code);
            quote = true;
        } else {
            word += c;
            quote = quote || c == ' ' || c == '\'';
        }
    }
    return quote ? "\"" + word + "\"" : word;
}

std::string UnitText(const TService& AService, const std::string& AExecutable)
{
    return fmt::format("[Unit]\n"
                       "Description={}\n"
                       "After=network.target\n"
                       "\n"
                       "[Service]\n"
                       "Type=simple\n"
                       "ExecStart={}\n"
                       "\n"
                       "[Install]\n"
                       "WantedBy=multi-user.target\n",
                       EscapeForSystemd(AService.Description()), ExecStartPath(AExecutable));
}

[[noreturn]] void ThrowFileError(const char* AAction, const fs::path& APath, int AErr)
{
    if (AErr == EACCES || AErr == EPERM)
        throw EFerrolinkError(fmt::format("insufficient rights to {} {}: {}; run it as root", AAction,
                                          APath.string(), ErrorText(AErr)));
    throw EFerrolinkError(fmt::format("cannot {} {}: {}", AAction, APath.string(), ErrorText(AErr)));
}

void WriteWhole(int AFd, const std::string& AText, const fs::path& APath)
{
    std::size_t done = 0;
    while (done < AText.size()) {
        const ssize_t n = ::write(AFd, AText.data() + done, AText.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ThrowFileError("write", APath, errno);
        done += static_cast<std::size_t>(n);
    }
}

// Written beside its final name and renamed over it, so that systemd never reads half a unit.
void WriteFileReplacing(const fs::path& APath, const std::string& AText)
{
    std::string temp = APath.string() + ".XXXXXX";
    TFileDescriptor fd(::mkstemp(temp.data()));
    if (fd.Get() < 0)
        ThrowFileError("write", APath, errno);
    try {
        if (::fchmod(fd.Get(), 0644) != 0)
            ThrowFileError("write", APath, errno);
        WriteWhole(fd.Get(), AText, APath);
        if (::fsync(fd.Get()) != 0 || fd.Close() != 0)
            ThrowFileError("write", APath, errno);
        if (::rename(temp.c_str(), APath.c_str()) != 0)
            ThrowFileError("write", APath, errno);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
}

void RemoveFile(const fs::path& APath)
{
    if (::unlink(APath.c_str()) != 0 && errno != ENOENT)
        ThrowFileError("remove", APath, errno);
}

// ---------------------------------------------------------------------------------------------
// systemctl

std::string SystemctlPath()
{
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

std::string ReadAll(int AFd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(AFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string Trimmed(std::string AText)
{
    while (!AText.empty() && std::isspace(static_cast<unsigned char>(AText.back())))
        AText.pop_back();
    return AText;
}

// Runs systemctl with AArgs (no shell) and raises with its own words when it fails.
void RunSystemctl(const std::vector<std::string>& AArgs)
{
    const std::string program = SystemctlPath();
    std::string commandText = "systemctl";
    std::vector<char*> argv{const_cast<char*>("systemctl")};
    for (const auto& arg : AArgs) {
        argv.push_back(const_cast<char*>(arg.c_str()));
        commandText += " " + arg;
    }
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw EFerrolinkError(fmt::format("cannot run {}: {}", commandText, ErrorText(errno)));
    TFileDescriptor readEnd(pipeFds[0]);
    TFileDescriptor writeEnd(pipeFds[1]);

    TSpawnFileActions actions;
    posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.Get(), writeEnd.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.Get(), writeEnd.Get(), STDERR_FILENO);

    TSpawnAttributes attributes;
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(attributes.Get(), &noSignals);
    posix_spawnattr_setsigdefault(attributes.Get(), &defaults);
    posix_spawnattr_setflags(attributes.Get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int spawnError = ::posix_spawn(&pid, program.c_str(), actions.Get(), attributes.Get(), argv.data(), environ);
    writeEnd.Close();
    if (spawnError != 0)
        throw EFerrolinkError(fmt::format("cannot run {}: {}", commandText, ErrorText(spawnError)));

    const std::string output = Trimmed(ReadAll(readEnd.Get()));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return;
    const std::string how = WIFEXITED(status) ? fmt::format("exit code {}", WEXITSTATUS(status))
                                              : fmt::format("signal {}", WTERMSIG(status));
    throw EFerrolinkError(output.empty() ? fmt::format("{} failed ({})", commandText, how)
                                         : fmt::format("{} failed ({}): {}", commandText, how, output));
}

// ---------------------------------------------------------------------------------------------
// Where units live and how one is enabled

class TUnitFolder {
public:
    static TUnitFolder FromEnvironment()
    {
        const char* overridden = std::getenv(UnitFolderVariable);
        if (overridden && *overridden)
            return TUnitFolder(overridden, false);
        return TUnitFolder(SystemUnitFolder, true);
    }

    // ADoing: "install" or "remove", for the messages.
    void CheckUsable(const char* ADoing) const
    {
        if (!FAskSystemd)
            return;
        if (!fs::is_directory(SystemdRunningMarker))
            throw EFerrolinkError(
                fmt::format("systemd is not running on this system ({} is missing)", SystemdRunningMarker));
        if (::geteuid() != 0)
            throw EFerrolinkError(
                fmt::format("insufficient rights: only root can {} a system service; run it with sudo", ADoing));
    }

    fs::path UnitPath(const std::string& AUnit) const { return FFolder / AUnit; }

    bool HasUnit(const std::string& AUnit) const
    {
        std::error_code error;
        return fs::exists(fs::symlink_status(UnitPath(AUnit), error));
    }

    void WriteUnit(const std::string& AUnit, const std::string& AText) const
    {
        WriteFileReplacing(UnitPath(AUnit), AText);
    }

    void Enable(const std::string& AUnit) const
    {
        if (FAskSystemd) {
            RunSystemctl({"daemon-reload"});
            RunSystemctl({"enable", AUnit});
            return;
        }
        const fs::path wants = FFolder / WantsFolder;
        if (::mkdir(wants.c_str(), 0755) != 0 && errno != EEXIST)
            ThrowFileError("create", wants, errno);
        const fs::path link = wants / AUnit;
        RemoveFile(link);
        if (::symlink(("../" + AUnit).c_str(), link.c_str()) != 0)
            ThrowFileError("create", link, errno);
    }

    // AStop: also stop the service if it runs.
    void Disable(const std::string& AUnit, bool AStop) const
    {
        if (FAskSystemd && AStop)
            RunSystemctl({"disable", "--now", AUnit});
        else if (FAskSystemd)
            RunSystemctl({"disable", AUnit});
        else
            RemoveFile(FFolder / WantsFolder / AUnit);
    }

    void RemoveUnit(const std::string& AUnit) const
    {
        RemoveFile(UnitPath(AUnit));
        if (FAskSystemd)
            RunSystemctl({"daemon-reload"});
    }

    // Undoes a partial installation as far as it goes; the first failure is what gets reported.
    void Forget(const std::string& AUnit) const noexcept
    {
        try {
            Disable(AUnit, false);
        } catch (const std::exception&) {
        }
        try {
            RemoveUnit(AUnit);
        } catch (const std::exception&) {
        }
    }

private:
    TUnitFolder(fs::path AFolder, bool AAskSystemd) : FFolder(std::move(AFolder)), FAskSystemd(AAskSystemd) {}

    fs::path FFolder;
    bool FAskSystemd;
};

void Install(TService& AService)
{
    const TUnitFolder folder = TUnitFolder::FromEnvironment();
    folder.CheckUsable("install");
    const std::string unit = AService.Name() + ".service";
    AService.ServiceBeforeInstall();
    folder.WriteUnit(unit, UnitText(AService, platform::ExecutablePath()));
    try {
        folder.Enable(unit);
        AService.ServiceAfterInstall();
    } catch (...) {
        folder.Forget(unit);
        throw;
    }
}

void Uninstall(TService& AService)
{
    const TUnitFolder folder = TUnitFolder::FromEnvironment();
    folder.CheckUsable("remove");
    const std::string unit = AService.Name() + ".service";
    if (!folder.HasUnit(unit))
        throw EFerrolinkError(
            fmt::format("the service is not installed ({} does not exist)", folder.UnitPath(unit).string()));
    AService.ServiceBeforeUninstall();
    folder.Disable(unit, true);
    folder.RemoveUnit(unit);
    AService.ServiceAfterUninstall();
}

// AStep: Install or Uninstall; AVerb: "install" or "uninstall".
int Register(TService& AService, void (*AStep)(TService&), const char* AVerb, const char* ADone, bool ASilent)
{
    try {
        AStep(AService);
    } catch (const std::exception& e) {
        fmt::print(stderr, "Service \"{}\" failed to {} with error: {}\n", AService.Name(), AVerb, e.what());
        return 1;
    }
    if (!ASilent)
        fmt::print("{}\n", ADone);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Running as the service

void RaiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    // Not fatal: the relay then serves fewer clients at once.
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

int RunService(TService& AService)
{
    // Blocked before the service makes its threads, so that every thread inherits the mask and
    // the stop request is taken here, by sigwait, and nowhere else.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    RaiseOpenFileLimit();

    bool started = true;
    try {
        AService.ServiceStart(started);
    } catch (const std::exception& e) {
        AService.LogMessage(e.what(), TEventType::etError);
        started = false;
    }
    if (!started)
        return 1;

    for (;;) {
        int signal = 0;
        if (::sigwait(&stopSignals, &signal) != 0)
            continue;
        bool stopped = true;
        AService.ServiceStop(stopped);
        if (stopped)
            return 0;
    }
}

} // namespace

TServiceApplication::TServiceApplication(std::vector<std::string> AArgs) : FArgs(std::move(AArgs)) {}

int TServiceApplication::Run(TService& AService)
{
    const TCommandLine commandLine = ParseCommandLine(FArgs);
    switch (commandLine.Action) {
    case TAction::Help:
        PrintUsage(stdout, FTitle, AService.Name());
        return 0;
    case TAction::Usage:
        PrintUsage(stderr, FTitle, AService.Name());
        return 2;
    case TAction::Install:
        return Register(AService, Install, "install", "Service installed successfully", commandLine.Silent);
    case TAction::Uninstall:
        return Register(AService, Uninstall, "uninstall", "Service uninstalled successfully", commandLine.Silent);
    case TAction::Run:
        break;
    }
    return RunService(AService);
}
