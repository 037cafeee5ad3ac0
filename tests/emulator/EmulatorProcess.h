#pragma once

#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "TempFolder.h"

// kkt-emulator run as a separate process for a test: listens on a free loopback port, writes its
// journal into a private temporary folder, and is ended when the object goes.
class TEmulatorProcess {
public:
    // AArguments are added to "--port-file ... --journal ...", and to "--address 127.0.0.1",
    // "--port 0" and "--control <its folder>/control" unless they give their own.
    // ANetns, when given, is the path of the network namespace the emulator runs in.
    explicit TEmulatorProcess(const std::vector<std::string>& AArguments = {}, const std::string& ANetns = {});
    ~TEmulatorProcess();
    TEmulatorProcess(const TEmulatorProcess&) = delete;
    TEmulatorProcess& operator=(const TEmulatorProcess&) = delete;

    // The TCP port it listens on; 0 when it started without network.
    std::uint16_t Port() const { return FPort; }
    // The journal's lines so far.
    std::vector<std::string> Journal() const;
    // The journal once it has at least ALines lines, or as it is when a generous deadline has
    // passed: a request the register did not answer is journalled on its own time.
    std::vector<std::string> WaitForJournal(std::size_t ALines) const;
    // Still running (has not exited or crashed).
    bool Alive();
    // The emulator's private folder (journal, port file); a test may put its control file there.
    const std::string& Folder() const { return FFolder.Path(); }
    // Ends it with ASignal and waits for it; the exit code, or -1 when the signal ended it.
    int Stop(int ASignal = SIGTERM);

    // Puts AText in place as its control file (written whole, then renamed) and returns once the
    // emulator has confirmed in its journal that it took the change up; throws
    // std::runtime_error when it has not within a generous deadline.
    void SetFaults(const std::string& AText);
    // Removes the control file (the command line's faults again) and waits likewise.
    void ClearFaults();

private:
    std::size_t ControlLines() const;
    void WaitForControlLine(std::size_t ABefore);

    std::string FControlFile;
    TTempFolder FFolder;
    pid_t FPid = -1;
    std::uint16_t FPort = 0;
};
