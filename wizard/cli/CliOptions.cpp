/*
 * Parses the command line with CLI11 into TCliOptions. Each subcommand's options are bound either
 * to a shared TRawOptions or directly to the options. After parsing, the one subcommand that was
 * parsed decides which fields are filled: its register link becomes a search record, and setup's
 * settings are checked against the wizard's page road. Any usage fault, from CLI11 or from EUsage,
 * is printed with a help hint and gives ExitUsage. Help and version print and return success with
 * no options. The Wi-Fi password is read only after the settings pass their checks.
 */
#include "cli/CliOptions.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include <CLI/CLI.hpp>

#include "engine/untDriver.h"
#include "flow/AddressPresenter.h"
#include "flow/StepTable.h"
#include "flow/Texts.h"
#include "flow/WifiPointPresenter.h"
#include "platform/ProgramVersion.h"
#include "platform/Utf8Path.h"
#include "platform/Utf8Text.h"

namespace {

// An IPv4 address as the wizard's address pages take it: dotted decimal, nothing around it.
const CLI::Validator IPv4Address(
    [](std::string& AText) { return StrToIPAddress(AText) ? std::string() : "not an IPv4 address: " + AText; }, "IPV4");

// Baud is used when --com comes without --baud; COM numbers go from 1 to MaxComNumber; MaxPort is
// the largest TCP or UDP port.
constexpr std::int32_t DefaultBaudrate = 115200;
constexpr std::int32_t MaxComNumber = 9999;
constexpr std::uint16_t MaxPort = 65535;

// The keys --type takes; the option's check lets no other through.
std::vector<std::string> WorkTypeKeys()
{
    std::vector<std::string> keys;
    for (const auto& name : WorkTypeNames)
        keys.emplace_back(name.Key);
    return keys;
}

// "ncm, rndis, ethernet, wifi" for the help.
std::string WorkTypeKeyList()
{
    std::string list;
    for (const auto& key : WorkTypeKeys())
        list += (list.empty() ? "" : ", ") + key;
    return list;
}

// Thrown for usage faults found after CLI11 has parsed; ParseCliOptions reports it the same way as
// CLI11's own errors.
class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the parser fills before it is turned into TCliOptions.
struct TRawOptions {
    std::int32_t Com = 0;
    std::int32_t Baud = DefaultBaudrate;
    std::string IP;
    std::int32_t Port = kktlink::DefaultTcpPort;
    std::string Address;
    std::string Mask;
    std::string Gateway;
    std::string Type;
    std::vector<std::string> ReadTypes;
    std::string WifiPasswordFile;
    bool ProxyOn = false;
    bool ProxyOff = false;
};

// Kept so that DeviceOf can ask, through count(), which link options the user actually gave.
struct TLinkOptions {
    CLI::Option* Com = nullptr;
    CLI::Option* Baud = nullptr;
    CLI::Option* IP = nullptr;
    CLI::Option* Port = nullptr;
};

const char* const LinkFooter =
    "The register is given the way the search lists it: --com N [--baud B] for a serial port\n"
    "(the driver's COM number), or --ip A [--port P] for the network.";

// Gives a subcommand its register options. --baud needs --com, --port needs --ip, and --ip
// excludes --com, so at most one kind of link gets through. Every subcommand binds the same raw
// fields, and only one subcommand can parse.
TLinkOptions AddLinkOptions(CLI::App& ACommand, TRawOptions& ARaw)
{
    TLinkOptions link;
    link.Com = ACommand.add_option("--com", ARaw.Com, "serial port of the register: its COM number (3 for COM3)")
                   ->check(CLI::Range(1, MaxComNumber))
                   ->group("Register");
    link.Baud = ACommand.add_option("--baud", ARaw.Baud, "line speed of that port in bit/s")
                    ->check(CLI::IsMember({2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600}))
                    ->capture_default_str()
                    ->needs(link.Com)
                    ->group("Register");
    link.IP = ACommand.add_option("--ip", ARaw.IP, "network address of the register")
                  ->check(IPv4Address)
                  ->excludes(link.Com)
                  ->group("Register");
    link.Port = ACommand.add_option("--port", ARaw.Port, "TCP port of the register")
                    ->check(CLI::Range(1, static_cast<int>(MaxPort)))
                    ->capture_default_str()
                    ->needs(link.IP)
                    ->group("Register");
    // The footer explains the link options in the subcommand's help.
    ACommand.footer(LinkFooter);
    return link;
}

// A serial link gives a serial record and an IP link a TCP record, both named with the
// unknown-device text; serial is checked first. When neither was given, the register is a usage
// fault.
TSearchDeviceRec DeviceOf(const TLinkOptions& ALink, const TRawOptions& ARaw)
{
    if (ALink.Com->count() > 0)
        return TSearchDeviceRec::Create(UnknownDeviceText, 0, UnknownDeviceText, ConnectionTypeSerial, ARaw.Com,
                                        ARaw.Baud, "", 0, 0, "");
    if (ALink.IP->count() > 0)
        return TSearchDeviceRec::Create(UnknownDeviceText, 0, "", ConnectionTypeTCP, 0, 0, ARaw.IP, ARaw.Port, 0, "");
    throw EUsage("the register is needed: give --com N or --ip A");
}

// The first line of AIn, but never more than AMaxBytes + 1 bytes of it: enough to tell a text that
// is too long, however long the file or the stream behind it is.
std::string ReadBoundedLine(std::istream& AIn, std::size_t AMaxBytes)
{
    std::string text;
    for (std::size_t count = 0; count <= AMaxBytes; ++count) {
        const auto next = AIn.get();
        if (next == std::istream::traits_type::eof() || next == '\n')
            return text;
        text.push_back(static_cast<char>(next));
    }
    // A line ended by CR LF just after its last byte is no longer than it looks.
    if (text.back() == '\r' && AIn.peek() == '\n')
        text.pop_back();
    return text;
}

// Reads "-" from AIn and anything else as a file. An error from status is ignored: a path that
// does not exist falls through to the failed open and its "cannot read" message.
std::string ReadSecret(const std::string& AFileName, std::istream& AIn, std::size_t AMaxBytes)
{
    std::string text;
    if (AFileName == "-") {
        text = ReadBoundedLine(AIn, AMaxBytes);
    } else {
        const auto path = platform::PathFromUtf8(AFileName);
        std::error_code error;
        const auto status = std::filesystem::status(path, error);
        // A directory opens like a file and reads as empty: it would pass for an empty password.
        if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
            throw EUsage("--wifi-password-file: " + AFileName + " is not a regular file (- reads standard input)");
        std::ifstream file(path, std::ios::binary);
        if (!file)
            throw EUsage("--wifi-password-file: cannot read " + AFileName);
        text = ReadBoundedLine(file, AMaxBytes);
    }
    // One line; a file written by an editor ends it with a line break that is no part of it.
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    return text;
}

// A host name may hold no more than a SOCKS5 request can carry.
constexpr std::size_t MaxTargetHostLength = 255;

// Only letters, digits, dot, hyphen and underscore are allowed in a target host; IPv4 addresses
// pass as digits and dots.
bool IsHostNameCharacter(char AChar)
{
    return (AChar >= 'a' && AChar <= 'z') || (AChar >= 'A' && AChar <= 'Z') || (AChar >= '0' && AChar <= '9') ||
           AChar == '.' || AChar == '-' || AChar == '_';
}

// The pages the options' choices lead through, as the step table leads the wizard.
std::vector<TStep> SetupRoad(const TCliOptions& AOptions)
{
    TController choices;
    choices.WorkType = AOptions.WorkType;
    choices.WiFiMode = AOptions.WifiMode.value_or(WiFiModeOff);
    choices.WorkTypeParams().SocksEnabled = AOptions.Proxy.value_or(false);
    return StepRoad(TStep::stSelectWorkType, TStep::stWorkProgress, choices);
}

bool OnRoad(const std::vector<TStep>& ARoad, TStep AStep)
{
    return std::find(ARoad.begin(), ARoad.end(), AStep) != ARoad.end();
}

// The address page's settings, refused where the page offers no such choice.
void CheckAddressSettings(const TCliOptions& AOptions, TAddressPageKind APage, bool AAddressGiven)
{
    const auto choices = AddressChoices(APage);
    if (!choices.Dhcp && AOptions.Dhcp)
        throw EUsage("--dhcp: NCM and RNDIS always use a static address");
    // The optional compared with false is true only for --no-proxy, so leaving the proxy out
    // raises nothing here.
    if (!choices.Proxy && AOptions.Proxy == false)
        throw EUsage("--no-proxy: NCM and RNDIS always send the register's traffic through the proxy");
    if (AOptions.Dhcp && AOptions.Proxy == true)
        throw EUsage("--proxy needs a static address (leave out --dhcp)");
    if (AOptions.Dhcp && AAddressGiven)
        throw EUsage("--address, --mask and --gateway need a static address (leave out --dhcp)");
}

// The Wi-Fi settings, refused where the Wi-Fi mode's road passes no page that takes them.
void CheckWifiSettings(const TCliOptions& AOptions, const std::vector<TStep>& ARoad, bool AAddressPage,
                       bool AAddressGiven, bool AWifiGiven)
{
    if (!AOptions.WifiMode)
        throw EUsage("--type wifi needs --wifi-mode (0 off, 1 power saving, 2 without power saving, 3 access point)");
    const auto mode = std::to_string(*AOptions.WifiMode);
    // Proxy.has_value() makes either --proxy or --no-proxy count as a client setting.
    const bool clientSettings = AAddressGiven || AOptions.Dhcp || AOptions.Proxy.has_value();
    if (!OnRoad(ARoad, TStep::stSetupWifiPoint) && (clientSettings || AWifiGiven))
        throw EUsage("--wifi-mode " + mode + " switches Wi-Fi off and takes no other settings");
    if (!AAddressPage && clientSettings)
        throw EUsage("--wifi-mode " + mode + " (access point) takes only --wifi-network and --wifi-password-file");
}

// Each setting option is refused where the pages the options lead through would not take it.
void CheckSetup(const TCliOptions& AOptions, bool AAddressGiven, bool AWifiGiven)
{
    const auto road = SetupRoad(AOptions);
    std::optional<TAddressPageKind> addressPage;
    for (const auto step : road)
        if (!addressPage)
            addressPage = AddressPageKind(step);
    if (addressPage)
        CheckAddressSettings(AOptions, *addressPage, AAddressGiven);
    if (OnRoad(road, TStep::stSelectWifiMode))
        return CheckWifiSettings(AOptions, road, addressPage.has_value(), AAddressGiven, AWifiGiven);
    if (AWifiGiven || AOptions.WifiMode)
        throw EUsage("--wifi-mode, --wifi-network and --wifi-password-file are for --type wifi");
}

// The Wi-Fi network page's limits, checked before the register is asked anything, rather than by
// the register halfway through the writes. ACapped: the text was read only up to one byte past
// the limit.
void CheckWifiText(const std::optional<std::string>& AText, std::size_t AMaxBytes, const std::string& AWhat,
                   bool ACapped)
{
    if (!AText)
        return;
    const auto fault = WifiTextFault(*AText, AMaxBytes);
    if (!fault)
        return;
    switch (*fault) {
    case TWifiTextFault::wfTooLong:
        // The message gives the size in bytes as read, not in characters, since the register's
        // limit is in UTF-8 bytes.
        throw EUsage(AWhat + " has " + std::to_string(AText->size()) + (ACapped ? " bytes or more" : " bytes") +
                     " (UTF-8); the register keeps at most " + std::to_string(AMaxBytes));
    case TWifiTextFault::wfNotUtf8:
        throw EUsage(AWhat + " is not UTF-8 text; the register keeps only UTF-8");
    }
}

// The first argument that is neither an option nor the value of --log: what was meant as the command.
std::optional<std::string> FirstWord(const std::vector<std::string>& AArgs)
{
    for (std::size_t i = 0; i < AArgs.size(); ++i) {
        if (AArgs[i] == "--log") {
            ++i;
            continue;
        }
        if (!AArgs[i].empty() && AArgs[i].front() != '-')
            return AArgs[i];
    }
    return std::nullopt;
}

// The settings options of `setup` whose presence, not only value, decides what is written.
struct TSetupGiven {
    CLI::Option* Address = nullptr;
    CLI::Option* Mask = nullptr;
    CLI::Option* Gateway = nullptr;
    CLI::Option* WifiNetwork = nullptr;
    CLI::Option* WifiPassword = nullptr;
};

// Each interface once, in the order given: `--type ncm --type ncm` reads it once.
std::vector<TWorkType> ReadTypesOf(const TRawOptions& ARaw)
{
    std::vector<TWorkType> types;
    for (const auto& name : ARaw.ReadTypes) {
        const auto type = WorkTypeOfKey(name).value();
        if (std::find(types.begin(), types.end(), type) == types.end())
            types.push_back(type);
    }
    return types;
}

// Fills the work type, the proxy (the exclusion lets through at most one of its flags) and only
// the addresses that were given, then checks them all against the road. Only after that is the
// password read, and then both Wi-Fi texts are checked.
void FillSetup(TCliOptions& AOptions, const TRawOptions& ARaw, const TSetupGiven& AGiven, std::istream& AIn)
{
    AOptions.WorkType = WorkTypeOfKey(ARaw.Type).value();
    if (ARaw.ProxyOn)
        AOptions.Proxy = true;
    if (ARaw.ProxyOff)
        AOptions.Proxy = false;
    // The addresses stay empty unless given, so setup can tell an address it leaves alone from one
    // it writes.
    if (AGiven.Address->count() > 0)
        AOptions.Address = StrToIPAddress(ARaw.Address);
    if (AGiven.Mask->count() > 0)
        AOptions.Mask = StrToIPAddress(ARaw.Mask);
    if (AGiven.Gateway->count() > 0)
        AOptions.Gateway = StrToIPAddress(ARaw.Gateway);
    const bool addressGiven = AOptions.Address || AOptions.Mask || AOptions.Gateway;
    const bool wifiGiven = AGiven.WifiNetwork->count() > 0 || AGiven.WifiPassword->count() > 0;
    CheckSetup(AOptions, addressGiven, wifiGiven);
    // Read only once the settings hold together, so that a wrong line does not swallow standard input.
    if (AGiven.WifiPassword->count() > 0)
        AOptions.WifiPassword = ReadSecret(ARaw.WifiPasswordFile, AIn, MaxWifiPasswordBytes);
    // The network name is the whole option value, so it is not capped and its size is exact.
    CheckWifiText(AOptions.WifiNetwork, MaxWifiNameBytes, "--wifi-network: the name", false);
    CheckWifiText(AOptions.WifiPassword, MaxWifiPasswordBytes, "--wifi-password-file: the password", true);
}

// When a subcommand was parsed, the hint points to that command's help. Otherwise a word that is
// not an option replaces CLI11's message with the list of commands.
void ReportUsageError(const CLI::App& AApp, const std::vector<std::string>& AArgs, const std::exception& AError,
                      std::ostream& AErr)
{
    std::string message = AError.what();
    std::string help = "orvane-cli --help";
    const auto commands = AApp.get_subcommands();
    if (!commands.empty())
        help = "orvane-cli " + commands.front()->get_name() + " --help";
    else if (const auto unknown = FirstWord(AArgs))
        message = "unknown command '" + *unknown + "'; the commands are search, identify, read, setup and doctor";
    // The message may quote an argument, which is whatever bytes the caller gave.
    AErr << "orvane-cli: " << platform::ValidUtf8(message) << "\nRun '" << help << "' for usage.\n";
}

} // namespace

// Splits at the last colon, so the host must be non-empty, at most 255 characters and made only of
// allowed characters. The port has 1 to 5 digits, no leading zero, and is at most 65535. For
// example, "a.b:443" gives ("a.b", 443), while "a.b:080" and "a.b:65536" give nothing.
std::optional<TCliOptions::TTarget> ParseTarget(const std::string& AText)
{
    const auto colon = AText.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return std::nullopt;
    const auto host = AText.substr(0, colon);
    const auto port = AText.substr(colon + 1);
    if (host.size() > MaxTargetHostLength || !std::all_of(host.begin(), host.end(), IsHostNameCharacter))
        return std::nullopt;
    if (port.empty() || port.size() > 5 || port.front() == '0' ||
        !std::all_of(port.begin(), port.end(), [](char AChar) { return AChar >= '0' && AChar <= '9'; }))
        return std::nullopt;
    // At most five digits, so stoul cannot overflow; the range check follows.
    const auto number = std::stoul(port);
    if (number > MaxPort)
        return std::nullopt;
    return TCliOptions::TTarget{host, static_cast<std::uint16_t>(number)};
}

TCliParseResult ParseCliOptions(const std::vector<std::string>& AArgs, std::istream& AIn, std::ostream& AOut,
                                std::ostream& AErr)
{
    TCliOptions options;
    TRawOptions raw;

    CLI::App app{texts::CliAbout, "orvane-cli"};
    // CLI11's fallthrough lets the program's own options, such as --json and --log, come after the
    // command word.
    app.fallthrough();
    // Exactly one subcommand, so the final else below can only be setup.
    app.require_subcommand(1);
    app.set_help_flag("-h,--help", "print this help and exit");
    app.set_version_flag("--version", platform::ProgramVersionText(), "print the version and exit");
    app.add_flag("--json", options.Json, "print machine-readable JSON instead of text");
    app.add_option("--log", options.LogFile, "write the wizard's log (every step, with times) to this file");
    app.footer("Exit status: 0 success, 1 the register was not found, not supported or not set up (doctor: a check\n"
               "failed),\n"
               "2 bad options, 3 the fiscal driver is not installed.\n"
               "Run 'orvane-cli COMMAND --help' for the options of a command.");

    auto* search = app.add_subcommand("search", "list the registers on every serial port and on the network "
                                                "(takes at least 10 s)");
    search->add_option("--ports", options.Ports, "probe only these COM numbers (comma-separated) instead of every port")
        ->delimiter(',')
        ->check(CLI::Range(1, MaxComNumber));
    // With --no-serial no port is probed, which is why --ports cannot go with it.
    auto* noSerial =
        search->add_flag("--no-serial", options.NoSerial, "probe no serial port, only listen on the network");
    noSerial->excludes("--ports");
    search->add_option("--announce-port", options.AnnouncePort, "UDP port of the registers' announcements")
        ->capture_default_str();

    auto* identify = app.add_subcommand("identify", "read the register's identity (firmware, UIN, serial number, "
                                                    "type); exit status 1 when the wizard cannot set it up");
    const auto identifyLink = AddLinkOptions(*identify, raw);

    auto* read = app.add_subcommand("read", "read the register's settings of each interface it offers");
    const auto readLink = AddLinkOptions(*read, raw);
    read->add_option("--type", raw.ReadTypes, "read only these interfaces: " + WorkTypeKeyList())
        ->check(CLI::IsMember(WorkTypeKeys()));

    auto* setup = app.add_subcommand("setup", "write the interface settings into the register, reboot it and test "
                                              "its new link, printing each step");
    const auto setupLink = AddLinkOptions(*setup, raw);
    setup->add_option("--type", raw.Type, "the interface to set up: " + WorkTypeKeyList())
        ->required()
        ->check(CLI::IsMember(WorkTypeKeys()))
        ->group("Settings");
    auto* address = setup->add_option("--address", raw.Address, "the register's address (192.168.137.111)")
                        ->check(IPv4Address)
                        ->group("Settings");
    auto* mask =
        setup->add_option("--mask", raw.Mask, "subnet mask (255.255.255.0)")->check(IPv4Address)->group("Settings");
    auto* gateway = setup
                        ->add_option("--gateway", raw.Gateway,
                                     "gateway; for NCM and RNDIS the address this PC's USB adapter is given "
                                     "(NCM 192.168.137.1; RNDIS the first free 192.168.137.N)")
                        ->check(IPv4Address)
                        ->group("Settings");
    setup->add_flag("--dhcp", options.Dhcp, "Ethernet and Wi-Fi: the register takes its address by DHCP")
        ->group("Settings");
    auto* proxy = setup
                      ->add_flag("--proxy", raw.ProxyOn,
                                 "send the register's traffic through ferrolink on this PC "
                                 "(always on for NCM and RNDIS; off by default otherwise)")
                      ->group("Settings");
    setup->add_flag("--no-proxy", raw.ProxyOff, "do not use the proxy")->excludes(proxy)->group("Settings");
    auto* wifiMode = setup
                         ->add_option("--wifi-mode", options.WifiMode,
                                      "Wi-Fi: 0 off, 1 client with power saving, 2 client without power saving, "
                                      "3 access point")
                         ->check(CLI::Range(0, 3))
                         ->group("Wi-Fi");
    auto* wifiNetwork =
        setup
            ->add_option("--wifi-network", options.WifiNetwork,
                         "Wi-Fi: name of the network to join or to offer, at most " + std::to_string(MaxWifiNameBytes) +
                             " bytes in UTF-8 (default: the register's)")
            ->group("Wi-Fi");
    auto* wifiPassword = setup
                             ->add_option("--wifi-password-file", raw.WifiPasswordFile,
                                          "Wi-Fi: regular file whose first line is the network's password "
                                          "(at most " +
                                              std::to_string(MaxWifiPasswordBytes) +
                                              " bytes in UTF-8), - for standard input (default: the register's)")
                             ->group("Wi-Fi");
    setup
        ->add_option("--announce-port", options.AnnouncePort,
                     "UDP port of the registers' announcements (Ethernet with DHCP)")
        ->capture_default_str();
    (void)wifiMode;

    auto* doctor = app.add_subcommand("doctor", "check every link from the register to the outside (driver, register, "
                                                "its settings, the USB adapter, the relay) without changing anything");
    const auto doctorLink = AddLinkOptions(*doctor, raw);
    doctor->footer("Without --com or --ip the search finds the register (at least 10 s).\n"
                   "Exit status: 0 nothing failed, 1 a check failed, 2 bad options.");
    // Kept as text: the validator only tests it with ParseTarget, and the parse is done again once
    // the doctor subcommand is known.
    std::string target;
    doctor
        ->add_option("--target", target,
                     "HOST:PORT to reach through the relay, as the register would (e.g. an OFD server)")
        ->check(CLI::Validator(
            [](std::string& AText) {
                return ParseTarget(AText) ? std::string() : "not HOST:PORT (a host name or IPv4 address): " + AText;
            },
            "HOST:PORT"));
    doctor->add_option("--announce-port", options.AnnouncePort, "UDP port of the registers' announcements (the search)")
        ->capture_default_str();

    // CLI11's vector form of parse takes the arguments in reverse order, the last one first.
    std::vector<std::string> reversed(AArgs.rbegin(), AArgs.rend());
    try {
        app.parse(reversed);
        if (search->parsed()) {
            options.Command = ccSearch;
        } else if (identify->parsed()) {
            options.Command = ccIdentify;
            options.Device = DeviceOf(identifyLink, raw);
        } else if (read->parsed()) {
            options.Command = ccRead;
            options.Device = DeviceOf(readLink, raw);
            options.ReadTypes = ReadTypesOf(raw);
        } else if (doctor->parsed()) {
            options.Command = ccDoctor;
            // Either link option makes the doctor use that register; without both, CheckRegister
            // searches.
            options.DeviceGiven = doctorLink.Com->count() > 0 || doctorLink.IP->count() > 0;
            if (options.DeviceGiven)
                options.Device = DeviceOf(doctorLink, raw);
            // An empty string means --target was not given; any given value already passed the
            // validator.
            if (!target.empty())
                options.Target = ParseTarget(target);
        } else {
            options.Command = ccSetup;
            options.Device = DeviceOf(setupLink, raw);
            FillSetup(options, raw, {address, mask, gateway, wifiNetwork, wifiPassword}, AIn);
        }
    } catch (const CLI::Success& e) {
        // --help (of the program or of a command) or --version.
        app.exit(e, AOut, AErr);
        // Help or version was printed, so there are no options to run, and the exit status is
        // success.
        return {std::nullopt, ExitSuccess};
    } catch (const std::exception& e) {
        // Covers CLI11's parse errors and EUsage alike, so both go through the same report with
        // the help hint.
        ReportUsageError(app, AArgs, e, AErr);
        return {std::nullopt, ExitUsage};
    }
    return {options, ExitSuccess};
}
