#pragma once

#include <cstdint>
#include <vector>

#include "CommandJournal.h"
#include "FaultControl.h"
#include "RegisterModel.h"
#include "kktlink/LinkProtocol.h"

// Between a link and the register: journals each request, applies the faults and decides what
// goes back on the link. Knows nothing of the transport.
namespace kktemu {

struct TReply {
    enum class TAction { raAnswer, raSilence, raDrop };
    TAction Action = TAction::raSilence;
    kktlink::TBytes Bytes;     // the encoded answer frame
    std::uint32_t DelayMs = 0; // how long the answer waits before it leaves
    bool Reboot = false;       // restart the register once the answer is out
};

class TCommandProcessor {
public:
    // AJournal may be null (no journal). Counts of limited faults and of --drop-after start
    // again whenever the faults in force change.
    TCommandProcessor(TRegisterModel& AModel, TFaultControl& AFaults, TCommandJournal* AJournal);

    TReply Process(const kktlink::TFrame& ARequest);

private:
    TRegisterModel& FModel;
    TFaultControl& FFaults;
    TCommandJournal* FJournal;
    std::uint64_t FGeneration = 0;
    std::vector<std::uint32_t> FFaultsUsed; // per entry of the plan's CommandFaults
    std::uint64_t FCommands = 0;
    bool FDropped = false;
};

} // namespace kktemu
