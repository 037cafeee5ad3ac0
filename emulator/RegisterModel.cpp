#include "RegisterModel.h"

#include <array>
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

TRegisterModel::TRegisterModel(TRegisterSettings ASettings, TFaultControl* AFaults)
    : FSettings(std::move(ASettings)), FFaults(AFaults), FTables(FSettings.Identity), FCondition(FSettings.Condition)
{
    SetFactoryNetwork();
    FPlan = SelectLinks(FTables, FSettings.Identity.Family);
    FBootMs = platform::Clock().NowMs();
    Refresh();
}

void TRegisterModel::SetFactoryNetwork()
{
    const auto& network = FSettings.Network;
    FTables.SetFactoryValue(21, 1, 3, network.FactoryNetwork ? 1 : 0);
    if (!network.FactoryNetwork)
        return;
    FTables.SetFactoryValue(16, 1, 1, 1);
    for (int i = 0; i < 4; ++i)
        FTables.SetFactoryValue(16, 1, 3 + i, network.FactoryAddress[static_cast<std::size_t>(i)]);
    FTables.SetFactoryValue(21, 1, 4, network.FactoryPort);
    if (FSettings.Identity.Family == TDeviceFamily::MH)
        FTables.SetFactoryValue(21, 1, 1, 5);
}

void TRegisterModel::AdoptPort(std::uint16_t APort)
{
    FSettings.Network.FactoryPort = APort;
    FTables.SetFactoryValue(21, 1, 4, APort);
    for (auto& link : FPlan.Links)
        link.Port = APort;
}

TRegisterModel::TWifiNow TRegisterModel::Wifi(std::uint64_t ANowMs)
{
    static const TFaultPlan NoFaults;
    const auto& faults = FFaults ? FFaults->Current() : NoFaults;
    if (!FSettings.Identity.HasWifiModule || faults.NoWifiModule)
        return {WifiNoModule, std::nullopt};

    const auto& network = FSettings.Network;
    const auto* client = FPlan.Find(TNetworkKind::WifiClient);
    const bool inReach = client && !client->AccessPoint.empty()
        && (!network.WifiNetwork || *network.WifiNetwork == client->AccessPoint)
        && (!network.WifiPassword || *network.WifiPassword == client->Password);
    const auto joinedMs = FBootMs + network.WifiConnectMs;
    if (!inReach || Rebooting() || faults.WifiNeverConnects || ANowMs < joinedMs)
        return {WifiConnecting, std::nullopt};
    if (faults.WifiNoAddress)
        return {WifiConnected, std::nullopt};
    if (client->Static)
        return {WifiConnected, client->Address};
    if (ANowMs < joinedMs + network.WifiAddressMs)
        return {WifiConnected, std::nullopt};
    return {WifiConnected, network.WifiDhcpAddress};
}

std::optional<TActiveLink> TRegisterModel::Active(const TNetworkLink& ALink, const TWifiNow& AWifi) const
{
    const auto& network = FSettings.Network;
    switch (ALink.Kind) {
    case TNetworkKind::Ethernet:
        return TActiveLink{ALink.Kind, ALink.Static ? ALink.Address : network.DhcpAddress, ALink.Mask, ALink.Port};
    case TNetworkKind::NCM:
    case TNetworkKind::RNDIS: return TActiveLink{ALink.Kind, ALink.Address, ALink.Mask, ALink.Port};
    case TNetworkKind::WifiClient:
        if (!AWifi.Address)
            return std::nullopt;
        return TActiveLink{ALink.Kind, *AWifi.Address, ALink.Mask, ALink.Port};
    case TNetworkKind::WifiAccessPoint: break;
    }
    return TActiveLink{ALink.Kind, network.AccessPointAddress, TIPv4{255, 255, 255, 0}, ALink.Port};
}

void TRegisterModel::Refresh()
{
    const auto wifi = Wifi(platform::Clock().NowMs());
    FTables.Set(21, 1, 5, wifi.State);
    std::array<bool, 4> rowUp{};
    if (!Rebooting())
        for (const auto& link : FPlan.Links) {
            const auto active = Active(link, wifi);
            if (!active || link.Kind == TNetworkKind::WifiAccessPoint)
                continue;
            const auto row = static_cast<std::size_t>(link.Row);
            rowUp[row] = true;
            // An address from DHCP is shown in the row once, when it comes; what is written into
            // the row afterwards is the next start's business.
            if (!link.Static && !FDhcpShown[row]) {
                FDhcpShown[row] = true;
                for (int i = 0; i < 4; ++i)
                    FTables.Set(16, link.Row, 3 + i, active->Address[static_cast<std::size_t>(i)]);
            }
        }
    for (int row = 1; row <= 3; ++row)
        FTables.Set(16, row, 2, rowUp[static_cast<std::size_t>(row)] ? AddressObtained : 0);
}

std::vector<TActiveLink> TRegisterModel::ActiveLinks()
{
    Refresh();
    std::vector<TActiveLink> links;
    if (Rebooting())
        return links;
    const auto wifi = Wifi(platform::Clock().NowMs());
    for (const auto& link : FPlan.Links)
        if (auto active = Active(link, wifi))
            links.push_back(*active);
    return links;
}

bool TRegisterModel::LinksPending()
{
    return FPlan.Find(TNetworkKind::WifiClient) && !Rebooting() && !Wifi(platform::Clock().NowMs()).Address;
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
    Refresh();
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
    // The tables cannot change while the register is down: the links they select now are those
    // it comes back on.
    FBootMs = FRebootEndsMs;
    FPlan = SelectLinks(FTables, FSettings.Identity.Family);
    FDhcpShown = {};
    auto outcome = Success();
    outcome.Reboot = true;
    return outcome;
}

} // namespace kktemu
