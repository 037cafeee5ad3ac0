#pragma once

#include <string>
#include <vector>

#include "EmulatorProcess.h"

// The service manager's tests' systemd: a systemctl in a folder of the test's own, for the service
// routines' own tests and the windows' proxy check page. One thread.

// A systemctl of the test's own: a script that keeps one unit's state in its folder, records its
// arguments and answers "show", "start" and "enable" as systemd would.
class TSystemctlStandIn {
public:
    TSystemctlStandIn();

    std::string Program() const;
    // A folder that exists: systemd counts as running.
    std::string RunFolder() const { return FFolder.Path(); }

    void SetInstalled(bool AInstalled);
    // The unit's ActiveState ("active", "inactive", "failed", ...).
    void SetState(const std::string& AState);
    // After start: "activating" for APendingQueries status queries, then AFinalState.
    void StartsAs(int APendingQueries, const std::string& AFinalState);
    // Status queries fail as without the rights to ask.
    void DenyQueries();
    // Start requests are refused.
    void RefuseStart();

    std::vector<std::string> Calls() const;
    bool Enabled() const;

private:
    void Write(const std::string& AName, const std::string& AText) const;
    TTempFolder FFolder;
};
