/*
 * Writes, enables, disables and removes a systemd service unit, and builds the unit file's text. A
 * TSystemdUnitFolder either points at the system unit folder, where it checks for systemd and root
 * and asks systemctl to reload, enable and disable, or at a folder named by an environment
 * variable, where it manages the wants symlink itself without calling systemctl. Unit files are
 * written to a temporary file beside the target, flushed and renamed over it, so readers see the
 * old file or the new one. Values placed in the unit text are escaped against systemd's "%"
 * specifier and "$" variable expansion.
 */
#include "SystemdUnitFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <utility>

#include "FerrolinkError.h"
#include "Systemctl.h"
#include "platform/FileDescriptor.h"

namespace fs = std::filesystem;

namespace {

// When set and not empty, names a folder used instead of the system one, with no systemctl calls.
constexpr const char* UnitFolderVariable = "FERROLINK_UNIT_DIR";
constexpr const char* SystemUnitFolder = "/etc/systemd/system";
// Its presence as a directory is taken by CheckUsable as the sign that systemd is running.
constexpr const char* SystemdRunningMarker = "/run/systemd/system";
constexpr const char* WantsFolder = "multi-user.target.wants";
constexpr mode_t UnitFileMode = 0644;
constexpr mode_t WantsFolderMode = 0755;
// Bytes below this, and DeleteCharacter, become \x escapes in SystemdWord.
constexpr unsigned char FirstPrintable = 0x20;
constexpr unsigned char DeleteCharacter = 0x7F;
// Two descriptors per relayed connection: room for well over 10,000 of them.
constexpr int UnitOpenFileLimit = 65536;

std::string ErrorText(int AErr)
{
    return std::generic_category().message(AErr);
}

// systemd expands "%" specifiers in every value and "$" variables in command lines.
std::string EscapeForSystemd(const std::string& AText)
{
    // Doubles every "%" and "$": for example "50% $X" becomes "50%% $$X".
    std::string result;
    for (char c : AText) {
        if (c == '%' || c == '$')
            result += c;
        result += c;
    }
    return result;
}

[[noreturn]] void ThrowFileError(const char* AAction, const fs::path& APath, int AErr)
{
    // Permission failures get an extra hint to run as root.
    if (AErr == EACCES || AErr == EPERM)
        throw EFerrolinkError(
            fmt::format("insufficient rights to {} {}: {}; run it as root", AAction, APath.string(), ErrorText(AErr)));
    throw EFerrolinkError(fmt::format("cannot {} {}: {}", AAction, APath.string(), ErrorText(AErr)));
}

void WriteWhole(int AFd, const std::string& AText, const fs::path& APath)
{
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop continues from the count done; EINTR is
    // retried.
    while (done < AText.size()) {
        const ssize_t n = ::write(AFd, AText.data() + done, AText.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ThrowFileError("write", APath, errno);
        done += static_cast<std::size_t>(n);
    }
}

// Written beside its final name and renamed over it.
void WriteFileReplacing(const fs::path& APath, const std::string& AText)
{
    // mkstemp fills in the six X's in place, so temp then holds the real name used by rename and
    // unlink.
    std::string temp = APath.string() + ".XXXXXX";
    platform::TFileDescriptor fd(::mkstemp(temp.data()));
    if (!fd.IsValid())
        ThrowFileError("write", APath, errno);
    try {
        // mkstemp creates the file readable by its owner only; unit files need the wider
        // UnitFileMode.
        if (::fchmod(fd.Get(), UnitFileMode) != 0)
            ThrowFileError("write", APath, errno);
        WriteWhole(fd.Get(), AText, APath);
        // Flushed before the rename so that the name never points at content not yet on disk.
        if (::fsync(fd.Get()) != 0)
            ThrowFileError("write", APath, errno);
        // Some write errors are reported only at close, so its result is checked too.
        if (const int closeError = fd.Close(); closeError != 0)
            ThrowFileError("write", APath, closeError);
        // Within one folder, rename replaces the old unit in a single step; on any failure the
        // catch below removes the temporary file and rethrows.
        if (::rename(temp.c_str(), APath.c_str()) != 0)
            ThrowFileError("write", APath, errno);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
}

void RemoveFile(const fs::path& APath)
{
    // A file already missing counts as removed, so removal can be repeated.
    if (::unlink(APath.c_str()) != 0 && errno != ENOENT)
        ThrowFileError("remove", APath, errno);
}

} // namespace

namespace {

// One word of a unit file value: "%" doubled (and "$" where the value is a command line), C-style
// escapes for backslash, quotes and control characters, double quotes around a word with blanks
// or quotes in it.
std::string SystemdWord(const std::string& AText, bool ACommandLine)
{
    // For example "/opt/my app" gains quotes for its space, giving "\"/opt/my app\""; with
    // ACommandLine, "$" is doubled as well as "%".
    bool quote = false;
    std::string word;
    for (char c : AText) {
        const auto code = static_cast<unsigned char>(c);
        if (c == '%' || (ACommandLine && c == '$')) {
            word += c;
            word += c;
        } else if (c == '\\' || c == '"') {
            word += '\\';
            word += c;
            quote = quote || c == '"';
        } else if (code < FirstPrintable || code == DeleteCharacter) {
            word += fmt::format("\\x{:02x}", code);
            quote = true;
        } else {
            word += c;
            quote = quote || c == ' ' || c == '\'';
        }
    }
    return quote ? "\"" + word + "\"" : word;
}

// Compares whole path components, not string prefixes: "/homework/x" is not under "/home", since
// "homework" differs from "home".
bool IsUnder(const fs::path& APath, const char* AFolder)
{
    const fs::path folder(AFolder);
    auto part = APath.begin();
    for (const auto& component : folder) {
        if (part == APath.end() || *part != component)
            return false;
        ++part;
    }
    return true;
}

} // namespace

std::string SystemdExecStartPath(const std::string& APath)
{
    return SystemdWord(APath, true);
}

// The service needs the network, its own folder (the log file beside the program) and nothing
// else: the rest of the system is read-only or hidden, and it keeps only the rights to bind a low
// port and to write a log folder that belongs to someone else. Home and temporary folders are
// hidden unless the program lives in one of them.
std::string SystemdUnitText(const std::string& ADescription, const std::string& AExecutable)
{
    // lexically_normal resolves "." and "..": "/opt/x/../bin/prog" gives the folder "/opt/bin".
    const fs::path folder = fs::path(AExecutable).lexically_normal().parent_path();
    // A program under a home folder gets ProtectHome=read-only instead of yes, which would hide
    // it; one under /tmp or /var/tmp gets PrivateTmp=no for the same reason.
    const bool inHome = IsUnder(folder, "/home") || IsUnder(folder, "/root") || IsUnder(folder, "/run/user");
    const bool inTemp = IsUnder(folder, "/tmp") || IsUnder(folder, "/var/tmp");
    return fmt::format("[Unit]\n"
                       "Description={}\n"
                       "After=network.target\n"
                       "\n"
                       "[Service]\n"
                       "Type=simple\n"
                       "ExecStart={}\n"
                       "ExecReload=/bin/kill -HUP $MAINPID\n"
                       "Restart=on-failure\n"
                       "LimitNOFILE={}\n"
                       "NoNewPrivileges=yes\n"
                       "CapabilityBoundingSet=CAP_NET_BIND_SERVICE CAP_DAC_OVERRIDE\n"
                       "ProtectSystem=strict\n"
                       "ReadWritePaths={}\n"
                       "ProtectHome={}\n"
                       "PrivateTmp={}\n"
                       "PrivateMounts=yes\n"
                       "ProtectProc=invisible\n"
                       "ProcSubset=pid\n"
                       "ProtectKernelTunables=yes\n"
                       "ProtectKernelModules=yes\n"
                       "ProtectKernelLogs=yes\n"
                       "ProtectControlGroups=yes\n"
                       "ProtectClock=yes\n"
                       "ProtectHostname=yes\n"
                       "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6\n"
                       "RestrictNamespaces=yes\n"
                       "RestrictRealtime=yes\n"
                       "RestrictSUIDSGID=yes\n"
                       "LockPersonality=yes\n"
                       "MemoryDenyWriteExecute=yes\n"
                       "SystemCallArchitectures=native\n"
                       "SystemCallFilter=@system-service\n"
                       "SystemCallErrorNumber=EPERM\n"
                       "\n"
                       "[Install]\n"
                       "WantedBy=multi-user.target\n",
                       EscapeForSystemd(ADescription), SystemdExecStartPath(AExecutable), UnitOpenFileLimit,
                       SystemdWord(folder.string(), false), inHome ? "read-only" : "yes", inTemp ? "no" : "yes");
}

// AAskSystemd selects whether enable, disable and removal go through systemctl.
TSystemdUnitFolder::TSystemdUnitFolder(fs::path AFolder, bool AAskSystemd)
    : FFolder(std::move(AFolder)), FAskSystemd(AAskSystemd)
{
}

TSystemdUnitFolder TSystemdUnitFolder::FromEnvironment()
{
    const char* overridden = std::getenv(UnitFolderVariable);
    // An empty value counts as unset.
    if (overridden && *overridden)
        return TSystemdUnitFolder(overridden, false);
    return TSystemdUnitFolder(SystemUnitFolder, true);
}

// Only the system folder is checked: systemd must be running and the effective user must be root;
// ADoing fills the message.
void TSystemdUnitFolder::CheckUsable(const char* ADoing) const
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

// symlink_status makes a dangling symlink count as present; with the error_code form, a path that
// cannot be examined counts as absent instead of throwing.
bool TSystemdUnitFolder::HasUnit(const std::string& AUnit) const
{
    std::error_code error;
    return fs::exists(fs::symlink_status(UnitPath(AUnit), error));
}

void TSystemdUnitFolder::WriteUnit(const std::string& AUnit, const std::string& AText) const
{
    WriteFileReplacing(UnitPath(AUnit), AText);
}

// daemon-reload comes before enable so systemd knows the newly written unit. Otherwise the wants
// folder is created (an existing one is fine), any old link is removed because symlink fails on an
// existing name, and a relative "../unit" link is made.
void TSystemdUnitFolder::Enable(const std::string& AUnit) const
{
    if (FAskSystemd) {
        RunSystemctl({"daemon-reload"});
        RunSystemctl({"enable", AUnit});
        return;
    }
    const fs::path wants = FFolder / WantsFolder;
    if (::mkdir(wants.c_str(), WantsFolderMode) != 0 && errno != EEXIST)
        ThrowFileError("create", wants, errno);
    const fs::path link = wants / AUnit;
    RemoveFile(link);
    if (::symlink(("../" + AUnit).c_str(), link.c_str()) != 0)
        ThrowFileError("create", link, errno);
}

// "--now" also stops the running service.
void TSystemdUnitFolder::Disable(const std::string& AUnit, bool AStop) const
{
    if (FAskSystemd && AStop)
        RunSystemctl({"disable", "--now", AUnit});
    else if (FAskSystemd)
        RunSystemctl({"disable", AUnit});
    else
        RemoveFile(FFolder / WantsFolder / AUnit);
}

// daemon-reload after removal makes systemd drop the unit it had loaded.
void TSystemdUnitFolder::RemoveUnit(const std::string& AUnit) const
{
    RemoveFile(UnitPath(AUnit));
    if (FAskSystemd)
        RunSystemctl({"daemon-reload"});
}

// Best effort: each step swallows its own exceptions, so the unit file is still removed when
// disabling fails.
void TSystemdUnitFolder::Forget(const std::string& AUnit) const noexcept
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
