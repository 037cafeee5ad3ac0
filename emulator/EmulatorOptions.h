#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "FaultPlan.h"
#include "RegisterModel.h"
#include "UsbNetwork.h"

// kkt-emulator's command line.
namespace kktemu {

struct TEmulatorOptions {
    // --address, --port and --no-tcp give the factory network (Register.Network).
    TRegisterSettings Register;
    TFaultPlan Faults;
    std::string ControlFile;         // empty: no control file
    std::string PortFile;            // receives the port listened on, for callers that asked for port 0
    std::string JournalFile;         // empty: no journal
    std::optional<int> ComNumber;    // also serve a serial line registered as COM<n>
    std::uint32_t Baudrate = 115200; // the register's line speed
    std::string SerialFolder;        // where the line is registered
    std::string AnnounceTo;          // empty: no announcements
    std::uint16_t AnnouncePort = 16327;
    std::uint32_t AnnounceIntervalMs = 1000;
    std::string AnnounceAnyAddress = "127.0.0.1"; // announced for a link on 0.0.0.0
    TUsbNetworkOptions Usb;
};

// The parsed options, or nothing when the program should end at once with AExitCode (help or the
// version was asked for: 0; the command line is wrong: 2; the message has been printed).
std::optional<TEmulatorOptions> ParseEmulatorOptions(int AArgc, const char* const* AArgv, int& AExitCode);

} // namespace kktemu
