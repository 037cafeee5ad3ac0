#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FaultPlan.h"
#include "RegisterModel.h"

// kkt-emulator's command line.
namespace kktemu {

struct TEmulatorOptions {
    TRegisterSettings Register;
    TFaultPlan Faults;
    std::string Address = "0.0.0.0";
    std::uint16_t Port = 7778;
    std::string PortFile;    // receives the bound port, for callers that asked for port 0
    std::string JournalFile; // empty: no journal
    std::optional<int> ComNumber;     // also serve a serial line registered as COM<n>
    std::uint32_t Baudrate = 115200;  // the register's line speed
    std::string SerialFolder;         // where the line is registered
    bool NoTcp = false;
    std::string AnnounceTo;             // empty: no announcements
    std::uint16_t AnnouncePort = 16327;
    std::uint32_t AnnounceIntervalMs = 1000;
    std::string AnnounceAddress;        // the address announced; empty: the one listened on
};

// The parsed options, or nothing when the program should end at once with AExitCode (help was
// asked for, or the command line is wrong; the message has been printed).
std::optional<TEmulatorOptions> ParseEmulatorOptions(int AArgc, const char* const* AArgv, int& AExitCode);

} // namespace kktemu
