#pragma once

#include "flow/WizardFlow.h"

// The run's shared fiscal driver, owned by whoever runs the wizard (a main window, orvane-cli's
// command): made on first use through the session it hands the flow, or at once by Make, and
// freed when the owner goes, however the run ends. One owner at a time; the flow's thread.
class TDriverSession {
public:
    TDriverSession() = default;
    ~TDriverSession();
    TDriverSession(const TDriverSession&) = delete;
    TDriverSession& operator=(const TDriverSession&) = delete;

    // Makes the driver now; raises the "driver needed" message when it is not installed.
    void Make();
    // A flow's session over the process's controller and this driver, made on first use.
    TWizardSession Session();
};
