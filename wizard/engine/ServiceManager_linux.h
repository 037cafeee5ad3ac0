#pragma once

#include <string>
#include <vector>

#include "engine/ServiceManager.h"

// The service manager on Linux: systemd, asked through systemctl run with an argument vector
// (never a shell). A service is installed when its unit is known; without systemd running, or
// when systemctl refuses to answer (no rights), it counts as not installed. One systemctl run per
// request; any thread, one request at a time.
class TSystemctlServiceControl final : public IServiceControl {
public:
    // AProgram: systemctl; ARunFolder: the folder that exists while systemd runs the system.
    explicit TSystemctlServiceControl(std::string AProgram = DefaultProgram(),
                                      std::string ARunFolder = "/run/systemd/system");

    std::optional<TServiceStatus> QueryStatus(const std::string& AName) override;
    bool Start(const std::string& AName) override;
    bool SetAutoStart(const std::string& AName) override;
    std::optional<bool> StartsWithSystem(const std::string& AName) override;

    static std::string DefaultProgram();

private:
    bool Available(const std::string& AName) const;
    // Runs the program with AArguments; its exit code (-1 when it could not run or was killed)
    // and its standard output.
    int Run(const std::vector<std::string>& AArguments, std::string& AOutput) const;

    std::string FProgram;
    std::string FRunFolder;
};

// "LoadState=…\nActiveState=…" as systemctl show prints it into a status; nothing when the unit
// is unknown or the text is not such an answer.
std::optional<TServiceStatus> ParseSystemctlShow(const std::string& AText);
// "UnitFileState=…" as systemctl show prints it: true for a unit enabled to start with the system;
// nothing when the text holds no state.
std::optional<bool> ParseUnitFileState(const std::string& AText);
// A name systemd takes as a unit name (letters, digits and ":-_.\@", not starting with "-").
bool IsValidUnitName(const std::string& AName);
