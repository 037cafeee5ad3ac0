#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// A folder of its own under the system's temporary folder, removed with the object.
class TTempFolder {
public:
    TTempFolder();
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

// kkt-emulator run as a separate process for a test: listens on a free loopback port, writes its
// journal into a private temporary folder, and is ended when the object goes.
class TEmulatorProcess {
public:
    // AArguments are added to "--address 127.0.0.1 --port 0 --port-file ... --journal ...".
    explicit TEmulatorProcess(const std::vector<std::string>& AArguments = {});
    ~TEmulatorProcess();
    TEmulatorProcess(const TEmulatorProcess&) = delete;
    TEmulatorProcess& operator=(const TEmulatorProcess&) = delete;

    std::uint16_t Port() const { return FPort; }
    // The journal's lines so far.
    std::vector<std::string> Journal() const;
    // Still running (has not exited or crashed).
    bool Alive();

private:
    void Stop();

    TTempFolder FFolder;
    pid_t FPid = -1;
    std::uint16_t FPort = 0;
};
