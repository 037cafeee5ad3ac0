#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "LinkProtocol.h"

// Faults the emulated register is told to show, from its command line.
namespace kktemu {

// Answer Command with Result instead of carrying it out, Count times (0: every time).
struct TCommandFault {
    kktlink::TCommand Command = kktlink::TCommand::GetECRStatus;
    std::int32_t Result = 0;
    std::uint32_t Count = 0;
};

// "WriteTable=120" or "ResetSettings=147:1"; std::invalid_argument with the reason otherwise.
TCommandFault ParseCommandFault(std::string_view AText);

struct TFaultPlan {
    std::vector<TCommandFault> CommandFaults;
    // Answer this many commands, then close the link on the next one without answering (once).
    std::optional<std::uint32_t> DropAfter;
    std::uint32_t AnswerDelayMs = 0; // every answer leaves this much later
    bool Mute = false;               // receive everything, answer nothing
};

} // namespace kktemu
