#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "FaultPlan.h"

// The faults in force: those of the command line, or, while the control file exists, those it
// holds (they replace the command line's). The file is read again whenever it has changed, so a
// test can change the register's faults while it runs.
namespace kktemu {

class TFaultControl final : public IFaultSource {
public:
    // Hears of each change of the control file once it has been taken up: "read: <its options on
    // one line>" (they are in force now), "removed" (the command line's are again) or
    // "ignored: <why>" (it did not parse; nothing changed).
    using TChangeHandler = std::function<void(std::string_view AWhat)>;

    // AControlFile empty: the command line's faults only.
    explicit TFaultControl(TFaultPlan ACommandLine = {}, std::string AControlFile = {}, TChangeHandler AOnChange = {});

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
    void Tell(std::string_view AWhat) const;

    TFaultPlan FCommandLine;
    std::string FFile;
    TChangeHandler FOnChange;
    std::optional<TFileStamp> FStamp; // of the file as last read; empty: no file
    std::optional<TFaultPlan> FFromFile;
    std::uint64_t FGeneration = 0;
};

} // namespace kktemu
