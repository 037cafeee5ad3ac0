/*
 * Binds the fault options to a CLI11 app and turns what it parses into a TFaultPlan, the same way
 * for the command line and for a control file's text. The flags and --delay are written straight
 * into the held plan while parsing. --fail, --drop-after and --answer-speed land in side fields
 * that Plan() checks and copies in afterwards, so Plan() is called only once parsing has ended.
 * ParseFaultText joins a file's lines into one argument string, parses it with an app of its own
 * and rethrows parse errors as std::invalid_argument.
 */
#include "FaultOptions.h"

#include <sstream>
#include <stdexcept>
#include <string_view>

#include <CLI/CLI.hpp>

#include "PtySerialPort.h"

namespace kktemu {

TFaultOptions::TFaultOptions(CLI::App& AApp)
{
    AApp.add_option("--fail", FCommandFaults,
                    "answer COMMAND with result CODE (COUNT times, or always): COMMAND=CODE[:COUNT]");
    AApp.add_option("--drop-after", FDropAfter, "close the link instead of answering the command after the first N");
    AApp.add_option("--delay", FPlan.AnswerDelayMs, "send every answer this many milliseconds late");
    AApp.add_flag("--mute", FPlan.Mute, "receive commands but never answer");
    AApp.add_option("--answer-speed", FAnswerSpeed, "the serial line hears only what is sent at this speed, bit/s")
        ->check([](const std::string& AText) {
            std::uint32_t value = 0;
            return CLI::detail::lexical_cast(AText, value) && IsLineSpeed(value) ? std::string()
                                                                                 : "not a line speed: " + AText;
        });
    AApp.add_flag("--no-wifi-module", FPlan.NoWifiModule,
                  "the register has no Wi-Fi module (table 21 field 5 reads 0)");
    AApp.add_flag("--wifi-never-connects", FPlan.WifiNeverConnects, "the Wi-Fi client never joins its access point");
    AApp.add_flag("--wifi-no-address", FPlan.WifiNoAddress, "the Wi-Fi client joins but never gets an address");
}

TFaultPlan TFaultOptions::Plan() const
{
    // Works on a copy, so calling Plan() twice does not add the --fail entries twice.
    auto plan = FPlan;
    for (const auto& text : FCommandFaults) {
        try {
            plan.CommandFaults.push_back(ParseCommandFault(text));
        } catch (const std::invalid_argument& e) {
            // The invalid_argument from ParseCommandFault is rethrown as a CLI11 validation error
            // that names the option.
            throw CLI::ValidationError("--fail", e.what());
        }
    }
    plan.DropAfter = FDropAfter;
    plan.AnswerSpeed = FAnswerSpeed;
    return plan;
}

// Example: "  --mute\n# note\n\n--delay 50 \r" gives "--mute --delay 50". Blank and comment lines
// are skipped, and each kept line is trimmed of spaces, tabs and carriage returns.
std::string FaultArguments(const std::string& AText)
{
    constexpr std::string_view Blanks = " \t\r";
    std::string arguments;
    std::istringstream lines(AText);
    for (std::string line; std::getline(lines, line);) {
        const auto first = line.find_first_not_of(Blanks);
        if (first == std::string::npos || line[first] == '#')
            continue;
        const auto last = line.find_last_not_of(Blanks);
        if (!arguments.empty())
            arguments += ' ';
        // A non-blank character exists here, so last >= first and the length is at least 1.
        arguments += line.substr(first, last - first + 1);
    }
    return arguments;
}

TFaultPlan ParseFaultText(const std::string& AText)
{
    CLI::App app{"kkt-emulator control file"};
    // Called with no name, this removes the help flag, so "--help" in a control file is an unknown
    // option rather than a request for help.
    app.set_help_flag();
    TFaultOptions options(app);
    try {
        // false: the string holds no program name in front of the options.
        app.parse(FaultArguments(AText), false);
        return options.Plan();
    } catch (const CLI::ParseError& e) {
        throw std::invalid_argument(e.what());
    }
}

} // namespace kktemu
