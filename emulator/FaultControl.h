#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "FaultPlan.h"

// The faults in force: those of the command line, or, while the control file exists, those it
// holds (they replace the command line's). The file is read again whenever it has changed, so a
// test can change the register's faults while it runs.
namespace kktemu {

class TFaultControl final : public IFaultSource {
public:
    // AControlFile empty: the command line's faults only.
    explicit TFaultControl(TFaultPlan ACommandLine = {}, std::string AControlFile = {});

    // The faults in force now. A control file that does not parse is reported on stderr once and
    // leaves the faults as they were.
    const TFaultPlan& Current() override;
    // Changes whenever the faults in force change.
    std::uint64_t Generation();

private:
    struct TFileStamp {
        std::uint64_t Device = 0, Inode = 0, Size = 0;
        std::int64_t ModifiedNs = 0;
        friend bool operator==(const TFileStamp&, const TFileStamp&) = default;
    };

    void Check();

    TFaultPlan FCommandLine;
    std::string FFile;
    std::optional<TFileStamp> FStamp; // of the file as last read; empty: no file
    std::optional<TFaultPlan> FFromFile;
    std::uint64_t FGeneration = 0;
};

} // namespace kktemu
