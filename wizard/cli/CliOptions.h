#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/SearchDevice.Types.h"
#include "core/untController.h"

// orvane-cli's command line: which command, how the register is reached and what to set up.
// Parsing checks everything that can be checked without a register, so that a script's mistake is
// answered at once with exit status 2. Plain values; one thread.

enum TCliCommand : std::uint8_t { ccSearch, ccIdentify, ccRead, ccSetup, ccDoctor };

// Exit statuses of orvane-cli.
constexpr int ExitSuccess = 0;
constexpr int ExitFailure = 1;  // nothing found, not supported, a driver error, setup failed, a check failed
constexpr int ExitUsage = 2;    // bad options
constexpr int ExitNoDriver = 3; // the fiscal driver is not installed

struct TCliOptions {
    TCliCommand Command = ccSearch;
    bool Json = false;
    // The wizard's log, written when a file is given.
    std::string LogFile;

    // search: the COM ports to probe instead of every port of the PC; NoSerial probes none.
    std::vector<std::int32_t> Ports;
    bool NoSerial = false;
    // search and setup (Ethernet with DHCP): where registers' announcements arrive.
    std::uint16_t AnnouncePort = 16327;

    // identify, read, setup: the register, as the search would have found it.
    TSearchDeviceRec Device;
    // doctor: whether Device was given; without it the search finds the register.
    bool DeviceGiven = false;
    // doctor: the host and port to reach through the relay, when given.
    struct TTarget {
        std::string Host;
        std::uint16_t Port = 0;
    };
    std::optional<TTarget> Target;

    // read: the work types to read; empty means every type the register offers.
    std::vector<TWorkType> ReadTypes;

    // setup.
    TWorkType WorkType = wtUnknown;
    std::optional<TIPAddress> Address;
    std::optional<TIPAddress> Mask;
    std::optional<TIPAddress> Gateway;
    bool Dhcp = false;
    std::optional<bool> Proxy;
    std::optional<std::int32_t> WifiMode;
    std::optional<std::string> WifiNetwork;
    // Read from a file (or standard input), never from the command line, where other users of
    // the PC could see it.
    std::optional<std::string> WifiPassword;
};

// Parses AArgs (without the program name). Returns the options, or the exit status when the
// program should end at once: 0 after --help, ExitUsage after an error, which is written to AErr
// with a hint to --help. AIn is where "--wifi-password-file -" reads from.
struct TCliParseResult {
    std::optional<TCliOptions> Options;
    int ExitCode = ExitSuccess;
};
// "HOST:PORT" for doctor's --target: a host name (letters, digits, '.', '-', '_') or an IPv4
// address, and a port 1..65535; nothing for any other text.
std::optional<TCliOptions::TTarget> ParseTarget(const std::string& AText);

TCliParseResult ParseCliOptions(const std::vector<std::string>& AArgs, std::istream& AIn, std::ostream& AOut,
                                std::ostream& AErr);
