#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

#include "EmulatorProcess.h"

// orvane-cli run as a separate process for a test, optionally inside a network namespace, with
// its standard output and error caught in files of a private folder. A run that outlives its time
// limit is killed and reported as such, so that a hang fails the test instead of stalling it.

struct TCliResult {
    int ExitCode = -1; // -1 when a signal ended it or it was killed at the time limit
    bool TimedOut = false;
    std::string Out;
    std::string Err;

    std::vector<std::string> OutLines() const;
    // The last line of standard output; empty when there is none.
    std::string LastLine() const;
};

class TCliProcess {
public:
    // ANetns: the path of the network namespace to run in; empty for the test's own. ASystemctl:
    // a program that stands in for systemctl, with systemd "running": the run gets a mount
    // namespace of its own with an empty /run holding /run/systemd/system and ASystemctl bound over
    // /usr/bin/systemctl (root); empty for the machine's own.
    explicit TCliProcess(const std::vector<std::string>& AArguments, const std::string& ANetns = {},
                         const std::string& AInput = {}, const std::string& ASystemctl = {});
    ~TCliProcess();
    TCliProcess(const TCliProcess&) = delete;
    TCliProcess& operator=(const TCliProcess&) = delete;

    void Signal(int ASignal);
    // What the run has written to its standard output so far.
    std::string OutputSoFar() const;
    TCliResult Wait(std::chrono::seconds ALimit);

private:
    TTempFolder FFolder;
    pid_t FPid = -1;
};

// Runs orvane-cli to its end, or kills it at ALimit.
TCliResult RunCli(const std::vector<std::string>& AArguments, std::chrono::seconds ALimit,
                  const std::string& ANetns = {}, const std::string& ASystemctl = {});

// What every run needs: an installed driver (a configuration file of the test's own) and a private
// serial folder, so that the tests see only the emulators they start. Set for the life of the
// object, in the test process's environment, which the emulators and orvane-cli inherit.
class TCliEnvironment {
public:
    TCliEnvironment();
    const std::string& Folder() const { return FFolder.Path(); }
    std::string DriverConfig() const { return FFolder.Path() + "/kassor.conf"; }

private:
    TTempFolder FFolder;
    TEnvironmentVariable FDriver;
    TEnvironmentVariable FSerial;
};

// The lines of an emulator's journal without their numbers ("SaveParams result=0").
std::vector<std::string> JournalCommands(const TEmulatorProcess& AEmulator);
