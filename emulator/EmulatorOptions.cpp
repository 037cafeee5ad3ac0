#include "EmulatorOptions.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <stdexcept>

#include <CLI/CLI.hpp>

#include "PtySerialPort.h"
#include "SerialRegistry.h"

namespace kktemu {

namespace {

kktlink::TDate ParseDate(const std::string& AText)
{
    int y = 0, m = 0, d = 0;
    char tail = 0;
    if (std::sscanf(AText.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3)
        throw CLI::ValidationError("--firmware-date", "expected YYYY-MM-DD, got '" + AText + "'");
    const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                          std::chrono::day{static_cast<unsigned>(d)}};
    if (!ymd.ok())
        throw CLI::ValidationError("--firmware-date", "no such date '" + AText + "'");
    return {y, m, d};
}

} // namespace

std::optional<TEmulatorOptions> ParseEmulatorOptions(int AArgc, const char* const* AArgv, int& AExitCode)
{
    CLI::App app{"kkt-emulator: an emulated cash register that answers the fiscal driver's link protocol"};
    TEmulatorOptions options;

    std::string family = "w", condition = "ready";
    std::optional<std::string> uin, serial, description, firmware, firmwareDate;
    std::optional<std::int32_t> model, build;
    std::vector<std::string> faults;
    std::optional<std::uint32_t> dropAfter;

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
    app.add_option("--state", condition, "state at start: ready, mode9, 116, 120 or 121")
        ->check(CLI::IsMember({"ready", "mode9", "116", "120", "121"}))
        ->capture_default_str();
    app.add_option("--reboot-time", options.Register.RebootTimeMs, "milliseconds of silence after RebootKKT")
        ->capture_default_str();
    app.add_option("--address", options.Address, "address to listen on")->capture_default_str();
    app.add_option("--port", options.Port, "TCP port to listen on (0: any free port)")->capture_default_str();
    app.add_option("--port-file", options.PortFile, "file that receives the port listened on");
    app.add_option("--journal", options.JournalFile, "file that receives one line per command received");
    options.SerialFolder = kktlink::SerialFolder();
    app.add_option("--com", options.ComNumber, "also serve a serial line, registered as COM<n> in the serial folder")
        ->check(CLI::Range(1, 255));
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
    app.add_flag("--no-tcp", options.NoTcp, "serve the serial line only");
    app.add_option("--announce-to", options.AnnounceTo,
                   "send UDP announcements to this address (loopback, a broadcast address, another host)");
    app.add_option("--announce-port", options.AnnouncePort, "UDP port of the announcements")->capture_default_str();
    app.add_option("--announce-interval", options.AnnounceIntervalMs, "milliseconds between announcements")
        ->check(CLI::Range(10u, 3600000u))
        ->capture_default_str();
    app.add_option("--announce-ip", options.AnnounceAddress,
                   "the address announced (default: the address listened on, or 127.0.0.1 for any)");
    app.add_option("--fail", faults, "answer COMMAND with result CODE (COUNT times, or always): COMMAND=CODE[:COUNT]");
    app.add_option("--drop-after", dropAfter, "close the link instead of answering the command after the first N");
    app.add_option("--delay", options.Faults.AnswerDelayMs, "send every answer this many milliseconds late");
    app.add_flag("--mute", options.Faults.Mute, "receive commands but never answer");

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
        for (const auto& text : faults) {
            try {
                options.Faults.CommandFaults.push_back(ParseCommandFault(text));
            } catch (const std::invalid_argument& e) {
                throw CLI::ValidationError("--fail", e.what());
            }
        }
        options.Faults.DropAfter = dropAfter;
        if (options.NoTcp && !options.ComNumber)
            throw CLI::ValidationError("--no-tcp", "needs --com");
        if (!options.AnnounceTo.empty() && options.NoTcp)
            throw CLI::ValidationError("--announce-to", "announces a TCP port; not with --no-tcp");
    } catch (const CLI::ParseError& e) {
        AExitCode = app.exit(e);
        return std::nullopt;
    }
    return options;
}

} // namespace kktemu
