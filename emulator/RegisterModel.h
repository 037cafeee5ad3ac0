#pragma once

#include <cstdint>
#include <optional>

#include "DeviceIdentity.h"
#include "LinkProtocol.h"
#include "SettingsTables.h"

// The emulated register: what it answers to each command of the link protocol.
namespace kktemu {

// The register's state as it matters to a status query (PROTOCOL.md, "Modes").
enum class TCondition {
    Ready,              // mode 4
    AwaitingReset,      // mode 9
    SettingsDamaged,    // GetECRStatus fails with 116
    MemoryError,        // ... with 120
    Uninitialised,      // ... with 121
    AfterReset,         // mode 3 until date and time are set
};

std::optional<TCondition> ConditionByName(std::string_view AName); // ready, mode9, 116, 120, 121

struct TRegisterSettings {
    TDeviceIdentity Identity = DefaultIdentity(TDeviceFamily::W);
    std::uint32_t Password = 30;
    TCondition Condition = TCondition::Ready;
    std::uint32_t RebootTimeMs = 3000;
};

struct TOutcome {
    std::int32_t Result = rcOk;
    kktlink::TBytes Payload; // the outputs on success, the description otherwise
    bool Reboot = false;     // the register restarts once this answer is out
};

class TRegisterModel {
public:
    explicit TRegisterModel(TRegisterSettings ASettings);

    // Carries out one request and says what to answer.
    TOutcome Execute(const kktlink::TFrame& ARequest);
    // An answer with the given result and, for a failure, its description.
    static TOutcome Failure(std::int32_t AResult);

    // Between a reboot and the end of the reboot time (measured on platform::Clock()).
    bool Rebooting() const;
    std::uint64_t RebootEndsMs() const { return FRebootEndsMs; }

    TCondition Condition() const { return FCondition; }
    std::int32_t Mode() const;
    const TDeviceIdentity& Identity() const { return FSettings.Identity; }
    TSettingsTables& Tables() { return FTables; }

private:
    TOutcome GetDeviceMetrics();
    TOutcome GetECRStatus();
    TOutcome FieldCommand(const kktlink::TFrame& ARequest);
    TOutcome ReadModelParam(kktlink::TPayloadReader& AReader);
    TOutcome ResetSettings();
    TOutcome SetDate(kktlink::TPayloadReader& AReader, bool AConfirm);
    TOutcome SetTime(kktlink::TPayloadReader& AReader);
    TOutcome Reboot();
    void LeaveAfterResetWhenClockSet();

    TRegisterSettings FSettings;
    TSettingsTables FTables;
    TCondition FCondition;
    std::optional<kktlink::TDate> FEnteredDate;
    bool FDateConfirmed = false;
    bool FTimeSet = false;
    std::uint64_t FRebootEndsMs = 0;
};

} // namespace kktemu
