#pragma once

#include <filesystem>
#include <string>

// A systemd service unit: its text, and the folder where units live and are enabled. Blocking
// file and process calls; any thread may use it, one call at a time per folder.

// The unit file's text: AExecutable run in the foreground, started with the multi-user target,
// restarted when it fails, and confined: the system read-only except the program's folder, home
// and temporary folders hidden (unless the program lives there), Internet and local sockets only,
// no privileges beyond binding a low port and writing where root may.
std::string SystemdUnitText(const std::string& ADescription, const std::string& AExecutable);

// APath as the program word of ExecStart=: "%" and "$" doubled, C-style escapes for backslash,
// quotes and control characters, double quotes around a path with blanks or quotes in it.
std::string SystemdExecStartPath(const std::string& APath);

// Where units live and how one is enabled: the system's unit folder through systemctl, or a
// folder named by FERROLINK_UNIT_DIR, where enabling is the multi-user.target.wants link alone.
// Failures raise EFerrolinkError naming the file and the reason.
class TSystemdUnitFolder {
public:
    static TSystemdUnitFolder FromEnvironment();

    // Raises unless this process can change the system's units (ADoing: "install" or "remove",
    // for the message). Any folder of one's own is usable.
    void CheckUsable(const char* ADoing) const;

    std::filesystem::path UnitPath(const std::string& AUnit) const { return FFolder / AUnit; }
    bool HasUnit(const std::string& AUnit) const;
    // Replaces the unit as a whole, so that systemd never reads half of one.
    void WriteUnit(const std::string& AUnit, const std::string& AText) const;
    void Enable(const std::string& AUnit) const;
    // AStop: also stop the service if it runs.
    void Disable(const std::string& AUnit, bool AStop) const;
    void RemoveUnit(const std::string& AUnit) const;
    // Undoes a partial installation as far as it goes; the first failure is what gets reported.
    void Forget(const std::string& AUnit) const noexcept;

private:
    TSystemdUnitFolder(std::filesystem::path AFolder, bool AAskSystemd);

    std::filesystem::path FFolder;
    bool FAskSystemd;
};
