/*
 * Parses one --fail value of the form COMMAND=CODE[:COUNT] into a TCommandFault. An unknown
 * command name, a malformed number, a zero count or a zero result code is refused with
 * std::invalid_argument.
 */
#include "FaultPlan.h"

#include <charconv>
#include <stdexcept>
#include <string>

namespace kktemu {

namespace {

template <typename T>
T ParseNumber(std::string_view AText, std::string_view AWhat)
{
    T value{};
    // The whole text must be consumed: "12x", an empty text and a value out of range for T are all
    // refused.
    const auto [end, ec] = std::from_chars(AText.data(), AText.data() + AText.size(), value);
    if (ec != std::errc{} || end != AText.data() + AText.size())
        throw std::invalid_argument("bad " + std::string(AWhat) + " '" + std::string(AText) + "'");
    return value;
}

} // namespace

TCommandFault ParseCommandFault(std::string_view AText)
{
    const auto eq = AText.find('=');
    if (eq == std::string_view::npos)
        throw std::invalid_argument("expected COMMAND=CODE[:COUNT], got '" + std::string(AText) + "'");
    const auto name = AText.substr(0, eq);
    const auto command = kktlink::CommandByName(name);
    if (!command)
        throw std::invalid_argument("unknown command '" + std::string(name) + "'");

    TCommandFault fault;
    fault.Command = *command;
    auto rest = AText.substr(eq + 1);
    const auto colon = rest.find(':');
    // "ResetSettings=147:1" gives Count 1 and leaves "147" for the code; "WriteTable=120" has no
    // colon and keeps Count 0, which means every time.
    if (colon != std::string_view::npos) {
        fault.Count = ParseNumber<std::uint32_t>(rest.substr(colon + 1), "count");
        if (fault.Count == 0)
            throw std::invalid_argument("a fault count must be at least 1");
        rest = rest.substr(0, colon);
    }
    // from_chars takes a leading '-' but not a '+', so "-5" is accepted and "+5" is refused.
    fault.Result = ParseNumber<std::int32_t>(rest, "result code");
    if (fault.Result == 0)
        throw std::invalid_argument("a fault result code must not be 0");
    return fault;
}

} // namespace kktemu
