#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FaultPlan.h"

namespace CLI {
class App;
}

// The fault options: part of kkt-emulator's command line, and the whole language of its control
// file.
namespace kktemu {

class TFaultOptions {
public:
    // Adds the fault options to AApp; the object must outlive AApp's parsing.
    explicit TFaultOptions(CLI::App& AApp);
    TFaultOptions(const TFaultOptions&) = delete;
    TFaultOptions& operator=(const TFaultOptions&) = delete;

    // The plan the parsed options give; throws CLI::ValidationError for a bad --fail.
    TFaultPlan Plan() const;

private:
    TFaultPlan FPlan;
    std::vector<std::string> FCommandFaults;
    std::optional<std::uint32_t> FDropAfter;
    std::optional<std::uint32_t> FAnswerSpeed;
};

// The options of a control file's text on one line, apart by single blanks: its lines without
// the blank lines and the comment lines (below).
std::string FaultArguments(const std::string& AText);

// The faults that a control file's text gives: fault options as on the command line, any number
// on a line; a line whose first non-blank character is '#' is a comment. Throws
// std::invalid_argument with the reason when the text does not parse.
TFaultPlan ParseFaultText(const std::string& AText);

} // namespace kktemu
