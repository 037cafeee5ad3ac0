#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kktlink/LinkProtocol.h"

// Faults the emulated register is told to show, from its command line or its control file.
namespace kktemu {

// Answer Command with Result instead of carrying it out, Count times (0: every time).
struct TCommandFault {
    kktlink::TCommand Command = kktlink::TCommand::cmGetECRStatus;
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
    // The serial line hears only what is sent at this speed (bit/s) instead of the register's own.
    std::optional<std::uint32_t> AnswerSpeed;
    bool NoWifiModule = false;      // table 21 field 5 reads 0 and no Wi-Fi link comes up
    bool WifiNeverConnects = false; // the Wi-Fi client never joins its access point
    bool WifiNoAddress = false;     // the Wi-Fi client joins but never gets an address
};

// Where the register model finds the faults in force. The model needs only this much of how they
// are kept, so it builds without the control file's machinery (the Windows test driver carries it).
class IFaultSource {
public:
    virtual ~IFaultSource() = default;
    virtual const TFaultPlan& Current() = 0;
};

} // namespace kktemu
