#include "RegisterModel.h"

#include <chrono>

#include "platform/Clock.h"

namespace kktemu {

using kktlink::TCommand;
using kktlink::TPayloadReader;
using kktlink::TPayloadWriter;

namespace {

TOutcome Success(kktlink::TBytes APayload = {})
{
    return TOutcome{rcOk, std::move(APayload), false};
}

bool ValidDate(const kktlink::TDate& ADate)
{
    const std::chrono::year_month_day ymd{std::chrono::year{ADate.Year}, std::chrono::month{static_cast<unsigned>(ADate.Month)},
                                          std::chrono::day{static_cast<unsigned>(ADate.Day)}};
    return ymd.ok() && ADate.Year >= 2000 && ADate.Year <= 2099;
}

bool ValidTime(const kktlink::TTime& ATime)
{
    return ATime.Hour >= 0 && ATime.Hour < 24 && ATime.Minute >= 0 && ATime.Minute < 60 && ATime.Second >= 0
        && ATime.Second < 60;
}

} // namespace

std::optional<TCondition> ConditionByName(std::string_view AName)
{
    if (AName == "ready")
        return TCondition::Ready;
    if (AName == "mode9")
        return TCondition::AwaitingReset;
    if (AName == "116")
        return TCondition::SettingsDamaged;
    if (AName == "120")
        return TCondition::MemoryError;
    if (AName == "121")
        return TCondition::Uninitialised;
    return std::nullopt;
}

TRegisterModel::TRegisterModel(TRegisterSettings ASettings)
    : FSettings(std::move(ASettings)), FTables(FSettings.Identity), FCondition(FSettings.Condition)
{
}

TOutcome TRegisterModel::Failure(std::int32_t AResult)
{
    return TOutcome{AResult, TPayloadWriter().String(ResultDescription(AResult)).Take(), false};
}

bool TRegisterModel::Rebooting() const
{
    return platform::Clock().NowMs() < FRebootEndsMs;
}

std::int32_t TRegisterModel::Mode() const
{
    switch (FCondition) {
    case TCondition::AwaitingReset: return 9;
    case TCondition::AfterReset: return 3;
    default: return 4;
    }
}

TOutcome TRegisterModel::Execute(const kktlink::TFrame& ARequest)
{
    if (ARequest.Word != FSettings.Password)
        return Failure(rcBadPassword);

    TPayloadReader reader(ARequest.Payload);
    auto noArguments = [&](TOutcome (TRegisterModel::*AStep)()) {
        return reader.AtEnd() ? (this->*AStep)() : Failure(rcBadLength);
    };
    switch (static_cast<TCommand>(ARequest.Command)) {
    case TCommand::GetDeviceMetrics: return noArguments(&TRegisterModel::GetDeviceMetrics);
    case TCommand::GetECRStatus: return noArguments(&TRegisterModel::GetECRStatus);
    case TCommand::ReadSerialNumber:
        return reader.AtEnd() ? Success(TPayloadWriter().String(FSettings.Identity.SerialNumber).Take())
                              : Failure(rcBadLength);
    case TCommand::GetFieldStruct:
    case TCommand::ReadTable:
    case TCommand::WriteTable: return FieldCommand(ARequest);
    case TCommand::ReadModelParam: return ReadModelParam(reader);
    case TCommand::ResetECR:
    case TCommand::SaveParams: return reader.AtEnd() ? Success() : Failure(rcBadLength);
    case TCommand::RebootKKT: return noArguments(&TRegisterModel::Reboot);
    case TCommand::ResetSettings: return noArguments(&TRegisterModel::ResetSettings);
    case TCommand::SetDate: return SetDate(reader, false);
    case TCommand::ConfirmDate: return SetDate(reader, true);
    case TCommand::SetTime: return SetTime(reader);
    }
    return Failure(rcUnknownCommand);
}

TOutcome TRegisterModel::GetDeviceMetrics()
{
    return Success(TPayloadWriter().Int(FSettings.Identity.ModelCode).String(FSettings.Identity.Description).Take());
}

TOutcome TRegisterModel::GetECRStatus()
{
    switch (FCondition) {
    case TCondition::SettingsDamaged: return Failure(rcSettingsDamaged);
    case TCondition::MemoryError: return Failure(rcSettingsMemoryError);
    case TCondition::Uninitialised: return Failure(rcSettingsUninitialised);
    default: break;
    }
    const auto& id = FSettings.Identity;
    return Success(TPayloadWriter()
                       .Int(Mode())
                       .String(id.FirmwareVersion)
                       .Date(id.FirmwareDate)
                       .Int(id.FirmwareBuild)
                       .Take());
}

TOutcome TRegisterModel::FieldCommand(const kktlink::TFrame& ARequest)
{
    TPayloadReader reader(ARequest.Payload);
    const int table = reader.Int();
    const int row = reader.Int();
    const int field = reader.Int();
    const auto command = static_cast<TCommand>(ARequest.Command);

    if (command == TCommand::WriteTable) {
        TFieldValue value;
        const auto kind = reader.Byte();
        if (kind == kktlink::ValueInteger)
            value = reader.Int();
        else if (kind == kktlink::ValueString)
            value = reader.String();
        else
            return Failure(rcBadValueType);
        if (!reader.AtEnd())
            return Failure(rcBadLength);
        const auto rc = FTables.Write(table, row, field, value);
        return rc == rcOk ? Success() : Failure(rc);
    }

    if (!reader.AtEnd())
        return Failure(rcBadLength);
    const TFieldDef* def = nullptr;
    if (const auto rc = FTables.Locate(table, row, field, def); rc != rcOk)
        return Failure(rc);

    TPayloadWriter out;
    if (command == TCommand::GetFieldStruct) {
        out.Byte(def->IsString ? kktlink::ValueString : kktlink::ValueInteger)
            .Word(static_cast<std::uint16_t>(def->Size))
            .Int(def->Min)
            .Int(def->Max)
            .String(def->Name);
        return Success(out.Take());
    }
    TFieldValue value;
    FTables.Read(table, row, field, value);
    if (const auto* text = std::get_if<std::string>(&value))
        out.Byte(kktlink::ValueString).String(*text);
    else
        out.Byte(kktlink::ValueInteger).Int(std::get<std::int32_t>(value));
    return Success(out.Take());
}

TOutcome TRegisterModel::ReadModelParam(TPayloadReader& AReader)
{
    const int number = AReader.Int();
    if (!AReader.AtEnd())
        return Failure(rcBadLength);
    const auto& id = FSettings.Identity;
    std::int32_t value = 0;
    switch (number) {
    case 72: value = id.OfdServerTable; break;
    case 73: value = id.KeyServerTable; break;
    case 75: value = id.OfdExchangeTable; break;
    default: return Failure(rcBadModelParam);
    }
    return Success(TPayloadWriter().Int(value).Take());
}

TOutcome TRegisterModel::ResetSettings()
{
    FTables.ResetToDefaults();
    FCondition = TCondition::AfterReset;
    FEnteredDate.reset();
    FDateConfirmed = false;
    FTimeSet = false;
    return Success();
}

TOutcome TRegisterModel::SetDate(TPayloadReader& AReader, bool AConfirm)
{
    const auto date = AReader.Date();
    if (!AReader.AtEnd())
        return Failure(rcBadLength);
    if (!ValidDate(date))
        return Failure(rcBadDate);
    if (!AConfirm) {
        FEnteredDate = date;
        return Success();
    }
    if (!FEnteredDate || !(*FEnteredDate == date))
        return Failure(rcDateMismatch);
    FEnteredDate.reset();
    FDateConfirmed = true;
    LeaveAfterResetWhenClockSet();
    return Success();
}

TOutcome TRegisterModel::SetTime(TPayloadReader& AReader)
{
    const auto time = AReader.Time();
    if (!AReader.AtEnd())
        return Failure(rcBadLength);
    if (!ValidTime(time))
        return Failure(rcBadTime);
    FTimeSet = true;
    LeaveAfterResetWhenClockSet();
    return Success();
}

void TRegisterModel::LeaveAfterResetWhenClockSet()
{
    if (FCondition == TCondition::AfterReset && FDateConfirmed && FTimeSet)
        FCondition = TCondition::Ready;
}

TOutcome TRegisterModel::Reboot()
{
    FRebootEndsMs = platform::Clock().NowMs() + FSettings.RebootTimeMs;
    auto outcome = Success();
    outcome.Reboot = true;
    return outcome;
}

} // namespace kktemu
