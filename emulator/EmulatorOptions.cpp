/*
 * Parses kkt-emulator's command line with CLI11 into TEmulatorOptions. Options are bound either to
 * locals or directly to option fields. Only after app.parse succeeds is the identity built from
 * the family's defaults with each given override, the state and fault plan resolved and the
 * addresses converted. Any CLI::ParseError, whether raised by CLI11 or thrown by the checks here,
 * lands in the single catch, which prints through app.exit and maps the outcome to exit code 0 or
 * 2.
 */
#include "EmulatorOptions.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include <CLI/CLI.hpp>

#include "FaultOptions.h"
#include "PtySerialPort.h"
#include "kktlink/RegisterTables.h"
#include "kktlink/SerialRegistry.h"
#include "platform/ProgramVersion.h"

namespace kktemu {

namespace {

kktlink::TDate ParseDate(const std::string& AText)
{
    int y = 0, m = 0, d = 0;
    char tail = 0;
    // The trailing %c is filled only when text follows the day, which makes the count 4; so a date
    // followed by an x is rejected. The field widths also cap the year at four digits: with a
    // fifth digit the '-' does not match and the count falls short.
    if (std::sscanf(AText.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3)
        throw CLI::ValidationError("--firmware-date", "expected YYYY-MM-DD, got '" + AText + "'");
    // sscanf checks only the shape; ok() rejects month 13, day 31 of a 30-day month, or February
    // 29 outside a leap year.
    const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                          std::chrono::day{static_cast<unsigned>(d)}};
    if (!ymd.ok())
        throw CLI::ValidationError("--firmware-date", "no such date '" + AText + "'");
    return {y, m, d};
}

// An IPv4 address in dotted text; AWhat names the option in the message.
TIPv4 ParseAddress(const std::string& AText, const std::string& AWhat)
{
    // ParseIPv4 yields nothing for text it does not accept; AWhat puts the offending option's name
    // in the error.
    const auto address = ParseIPv4(AText);
    if (!address)
        throw CLI::ValidationError(AWhat, "not an IPv4 address: '" + AText + "'");
    return *address;
}

// Bad options end the program with the status the project's other programs give them.
constexpr int ExitUsage = 2;

} // namespace

std::optional<TEmulatorOptions> ParseEmulatorOptions(int AArgc, const char* const* AArgv, int& AExitCode)
{
    CLI::App app{"kkt-emulator: an emulated cash register that answers the fiscal driver's link protocol",
                 "kkt-emulator"};
    app.set_help_flag("-h,--help", "print this help and exit");
    app.set_version_flag("--version", platform::ProgramVersionText(), "print the version and exit");
    app.footer("Exit status: 0 stopped by SIGINT or SIGTERM, 1 the register could not start or failed,\n"
               "2 bad options.");
    TEmulatorOptions options;

    // Family and state are kept as names and resolved after parsing, because the identity's
    // defaults depend on the family chosen.
    std::string family = "w", condition = "ready";
    // Optional, so that an option not given leaves the family's default in place rather than an
    // empty string or zero.
    std::optional<std::string> uin, serial, description, firmware, firmwareDate;
    std::optional<std::int32_t> model, build;
    // Addresses are taken as text and converted after parsing, so a bad one becomes a
    // ValidationError naming its option.
    std::string address = "0.0.0.0", dhcpAddress = "127.0.0.1", wifiAddress = "127.0.0.1", apAddress = "192.168.4.1";
    std::uint16_t port = kktlink::DefaultTcpPort;
    bool noTcp = false;
    // network refers to Register.Network, so the options bound to its fields below write there
    // directly.
    auto& network = options.Register.Network;

    // IsMember restricts the value, which is why FamilyByName's result can be dereferenced
    // unchecked after parsing.
    app.add_option("--family", family, "device family: nxp, mh, w or unknown")
        ->check(CLI::IsMember({"nxp", "mh", "w", "unknown"}))
        ->capture_default_str();
    app.add_option("--uin", uin, "UIN (table 23 field 11); model number followed by seven characters");
    app.add_option("--serial", serial, "serial number");
    app.add_option("--description", description, "description reported by GetDeviceMetrics");
    app.add_option("--model", model, "model code reported by GetDeviceMetrics");
    app.add_option("--firmware", firmware, "firmware version text");
    app.add_option("--firmware-date", firmwareDate, "firmware date, YYYY-MM-DD");
    app.add_option("--firmware-build", build, "firmware build number");
    app.add_option("--password", options.Register.Password, "operator password the register accepts")
        ->capture_default_str();
    // The same restriction lets ConditionByName's result be dereferenced unchecked after parsing.
    app.add_option("--state", condition, "state at start: ready, mode9, 116, 120 or 121")
        ->check(CLI::IsMember({"ready", "mode9", "116", "120", "121"}))
        ->capture_default_str();
    app.add_option("--reboot-time", options.Register.RebootTimeMs, "milliseconds of silence after RebootKKT")
        ->capture_default_str();
    app.add_option("--address", address,
                   "the factory Ethernet address (table 16 row 1) listened on; 0.0.0.0: every address")
        ->capture_default_str();
    app.add_option("--port", port, "the factory TCP port (table 21 field 4); 0: any free port, kept from then on")
        ->capture_default_str();
    app.add_option("--port-file", options.PortFile, "file that receives the port listened on");
    app.add_option("--journal", options.JournalFile, "file that receives one line per command received");
    // Set before the option is added, so capture_default_str shows this folder in the help text
    // and it stays in place when --serial-folder is absent.
    options.SerialFolder = kktlink::SerialFolder();
    app.add_option("--com", options.ComNumber, "also serve a serial line, registered as COM<n> in the serial folder")
        ->check(CLI::Range(1, 255));
    // The check converts the text itself and accepts only values IsLineSpeed allows; in CLI11, an
    // empty returned string means the value is valid.
    app.add_option("--baud", options.Baudrate, "the register's line speed, bit/s")
        ->check([](const std::string& AText) {
            std::uint32_t value = 0;
            return CLI::detail::lexical_cast(AText, value) && IsLineSpeed(value) ? std::string()
                                                                                 : "not a line speed: " + AText;
        })
        ->capture_default_str();
    app.add_option("--serial-folder", options.SerialFolder,
                   "folder of the serial line registrations (VANTREL_SERIAL_DIR or /run/vantrel/serial)")
        ->capture_default_str();
    app.add_flag("--no-tcp", noTcp, "no network at the factory (table 21 field 3 is 0): the serial line only");
    app.add_option("--announce-to", options.AnnounceTo,
                   "send UDP announcements of each network link to this address (loopback, a broadcast address, "
                   "an address in another namespace)");
    app.add_option("--announce-port", options.AnnouncePort, "UDP port of the announcements")->capture_default_str();
    // Limits the interval to between 10 ms and one hour (3600000 ms).
    app.add_option("--announce-interval", options.AnnounceIntervalMs, "milliseconds between announcements")
        ->check(CLI::Range(10u, 3600000u))
        ->capture_default_str();
    app.add_option("--announce-ip", options.AnnounceAnyAddress, "the address announced for a link on 0.0.0.0")
        ->capture_default_str();
    app.add_option("--dhcp-address", dhcpAddress, "the address DHCP gives the Ethernet interface")
        ->capture_default_str();
    app.add_option("--wifi-address", wifiAddress, "the address DHCP gives the Wi-Fi client")->capture_default_str();
    app.add_option("--wifi-ap-address", apAddress, "the register's address as a Wi-Fi access point")
        ->capture_default_str();
    app.add_option("--wifi-connect-time", network.WifiConnectMs,
                   "milliseconds from a start to joining the access point")
        ->capture_default_str();
    app.add_option("--wifi-address-time", network.WifiAddressMs,
                   "milliseconds from joining the access point to a DHCP address")
        ->capture_default_str();
    app.add_option("--wifi-network", network.WifiNetwork,
                   "the only access point in reach (default: any name the tables give)");
    app.add_option("--wifi-password", network.WifiPassword, "the password of --wifi-network");
    app.add_option("--usb-netns", options.Usb.PcNetns,
                   "the PC's network namespace for the USB network (an ip netns name or a path; default: this "
                   "program's own)");
    app.add_option("--usb-ifname", options.Usb.InterfaceName, "the name of the PC's USB network adapter")
        ->check([](const std::string& AText) {
            // Accepts 1 to 15 characters without '/', space or ':'; this fits Linux's 16-byte
            // interface name, which includes its terminating NUL. For example, usb0 passes, while
            // eth:1 or a 16-character name fails.
            return !AText.empty() && AText.size() < 16 && AText.find_first_of("/ :") == std::string::npos
                       ? std::string()
                       : "not an interface name: " + AText;
        })
        ->capture_default_str();
    app.add_option("--control", options.ControlFile,
                   "a file of fault options, read again whenever it changes; while it exists they replace those "
                   "of the command line");
    // TFaultOptions registers its own options on app; its Plan is read only after app.parse has
    // filled them.
    TFaultOptions faultOptions(app);

    try {
        app.parse(AArgc, AArgv);
        options.Register.Identity = DefaultIdentity(*FamilyByName(family));
        auto& id = options.Register.Identity;
        if (uin)
            id.UIN = *uin;
        if (serial)
            id.SerialNumber = *serial;
        if (description)
            id.Description = *description;
        if (model)
            id.ModelCode = *model;
        if (firmware)
            id.FirmwareVersion = *firmware;
        if (firmwareDate)
            id.FirmwareDate = ParseDate(*firmwareDate);
        if (build)
            id.FirmwareBuild = *build;
        options.Register.Condition = *ConditionByName(condition);
        options.Faults = faultOptions.Plan();
        // The factory network is on unless --no-tcp was given.
        network.FactoryNetwork = !noTcp;
        network.FactoryAddress = ParseAddress(address, "--address");
        network.FactoryPort = port;
        network.DhcpAddress = ParseAddress(dhcpAddress, "--dhcp-address");
        network.WifiDhcpAddress = ParseAddress(wifiAddress, "--wifi-address");
        network.AccessPointAddress = ParseAddress(apAddress, "--wifi-ap-address");
        // --announce-to is only checked here; it stays as text in the options.
        if (!options.AnnounceTo.empty())
            ParseAddress(options.AnnounceTo, "--announce-to");
        // With --no-tcp, the serial line is the only link left, so --com is required.
        if (noTcp && !options.ComNumber)
            throw CLI::ValidationError("--no-tcp", "needs --com");
    } catch (const CLI::ParseError& e) {
        // app.exit prints the help, the version or the error and returns 0 for help and --version;
        // any other status becomes 2.
        AExitCode = app.exit(e) == 0 ? 0 : ExitUsage;
        return std::nullopt;
    }
    return options;
}

} // namespace kktemu
