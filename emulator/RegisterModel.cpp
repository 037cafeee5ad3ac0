/*
 * Emulates the register's answers to link-protocol requests and keeps the network fields that the
 * register writes into its own tables. The constructor writes the factory network into the tables,
 * selects the link plan from them and stamps the boot time. Execute checks the password and then
 * sends each command to a handler that returns a TOutcome. ActiveLinks, WaitForListeners and
 * SetListening each run Refresh, so the Wi-Fi state, the row address states and the DHCP addresses
 * follow the clock and the listeners reported from outside. Reboot sets a reboot end time and
 * selects the plan again; no link is active until the clock passes that time.
 */
#include "RegisterModel.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "platform/Clock.h"

namespace kktemu {

using kktlink::TCommand;
using kktlink::TPayloadReader;
using kktlink::TPayloadWriter;
using namespace kktlink; // the table coordinates

namespace {

// The Reboot flag is always false here; Reboot sets it on the outcome it gets back.
TOutcome Success(kktlink::TBytes APayload = {})
{
    return TOutcome{rcOk, std::move(APayload), false};
}

// year_month_day::ok rejects days that do not exist in their month, so 2023-02-29 fails while
// 2024-02-29 passes; years outside 2000 to 2099 fail as well.
bool ValidDate(const kktlink::TDate& ADate)
{
    const std::chrono::year_month_day ymd{std::chrono::year{ADate.Year},
                                          std::chrono::month{static_cast<unsigned>(ADate.Month)},
                                          std::chrono::day{static_cast<unsigned>(ADate.Day)}};
    return ymd.ok() && ADate.Year >= 2000 && ADate.Year <= 2099;
}

// Each field must lie in its half-open range, so a second of 60 is rejected.
bool ValidTime(const kktlink::TTime& ATime)
{
    return ATime.Hour >= 0 && ATime.Hour < 24 && ATime.Minute >= 0 && ATime.Minute < 60 && ATime.Second >= 0 &&
           ATime.Second < 60;
}

// GetECRStatus answers these conditions with a failure, and ResetSettings does not move the
// register out of them.
bool FailsStatusQuery(TCondition ACondition)
{
    return ACondition == TCondition::cnSettingsDamaged || ACondition == TCondition::cnMemoryError ||
           ACondition == TCondition::cnUninitialised;
}

} // namespace

// Names not listed give nullopt; cnAfterReset has no name and is reached only through
// ResetSettings.
std::optional<TCondition> ConditionByName(std::string_view AName)
{
    if (AName == "ready")
        return TCondition::cnReady;
    if (AName == "mode9")
        return TCondition::cnAwaitingReset;
    if (AName == "116")
        return TCondition::cnSettingsDamaged;
    if (AName == "120")
        return TCondition::cnMemoryError;
    if (AName == "121")
        return TCondition::cnUninitialised;
    return std::nullopt;
}

TRegisterModel::TRegisterModel(TRegisterSettings ASettings, IFaultSource* AFaults)
    : FSettings(std::move(ASettings)), FFaults(AFaults), FTables(FSettings.Identity), FCondition(FSettings.Condition)
{
    // This must run before SelectLinks so that the plan is chosen from the factory network values
    // just written.
    SetFactoryNetwork();
    FPlan = SelectLinks(FTables, FSettings.Identity.Family);
    // Wi-Fi join and address times count from this moment; Reboot moves it to the end of the
    // reboot.
    FBootMs = platform::Clock().NowMs();
    Refresh();
}

// With the factory network off, only the network flag is written, as 0; otherwise Ethernet row 1
// gets a static address and the port, and the MH family also selects the Ethernet interface.
void TRegisterModel::SetFactoryNetwork()
{
    const auto& network = FSettings.Network;
    FTables.SetFactoryValue(stCommunication, CommunicationRow, cfNetwork, network.FactoryNetwork ? 1 : 0);
    if (!network.FactoryNetwork)
        return;
    FTables.SetFactoryValue(stNetwork, nrEthernet, nfStatic, 1);
    for (int i = 0; i < AddressFields; ++i)
        FTables.SetFactoryValue(stNetwork, nrEthernet, nfAddress + i,
                                network.FactoryAddress[static_cast<std::size_t>(i)]);
    FTables.SetFactoryValue(stCommunication, CommunicationRow, cfTcpPort, network.FactoryPort);
    if (FSettings.Identity.Family == TDeviceFamily::dfMH)
        FTables.SetFactoryValue(stCommunication, CommunicationRow, cfInterface, isEthernet);
}

// The port is written to the settings, to the factory value and to every planned link, so a later
// Reboot that selects the plan again, or a reset to defaults, keeps it.
void TRegisterModel::AdoptPort(std::uint16_t APort)
{
    FSettings.Network.FactoryPort = APort;
    FTables.SetFactoryValue(stCommunication, CommunicationRow, cfTcpPort, APort);
    for (auto& link : FPlan.Links)
        link.Port = APort;
}

TRegisterModel::TWifiNow TRegisterModel::Wifi(std::uint64_t ANowMs)
{
    // Used when no fault source was given, so that no fault is in force.
    static const TFaultPlan NoFaults;
    const auto& faults = FFaults ? FFaults->Current() : NoFaults;
    if (!FSettings.Identity.HasWifiModule || faults.NoWifiModule)
        return {wsNoModule, std::nullopt};

    const auto& network = FSettings.Network;
    const auto* client = FPlan.Find(TNetworkKind::nkWifiClient);
    // The plan's client must name an access point, and that name (and the password, when one is
    // set) must match the one in reach.
    const bool inReach = client && !client->AccessPoint.empty() &&
                         (!network.WifiNetwork || *network.WifiNetwork == client->AccessPoint) &&
                         (!network.WifiPassword || *network.WifiPassword == client->Password);
    // Example: boot at 10000, WifiConnectMs 2000, WifiAddressMs 1000: connecting before 12000; a
    // static client has its address from 12000; a DHCP client is connected without an address
    // until 13000 and has WifiDhcpAddress from then on.
    const auto joinedMs = FBootMs + network.WifiConnectMs;
    if (!inReach || Rebooting() || faults.WifiNeverConnects || ANowMs < joinedMs)
        return {wsConnecting, std::nullopt};
    if (faults.WifiNoAddress)
        return {wsConnected, std::nullopt};
    if (client->Static)
        return {wsConnected, client->Address};
    if (ANowMs < joinedMs + network.WifiAddressMs)
        return {wsConnected, std::nullopt};
    return {wsConnected, network.WifiDhcpAddress};
}

// Only a Wi-Fi client without an address gives nullopt; every other kind is active as soon as it
// is planned.
std::optional<TActiveLink> TRegisterModel::Active(const TNetworkLink& ALink, const TWifiNow& AWifi) const
{
    const auto& network = FSettings.Network;
    switch (ALink.Kind) {
    case TNetworkKind::nkEthernet:
        return TActiveLink{ALink.Kind, ALink.Static ? ALink.Address : network.DhcpAddress, ALink.Mask, ALink.Port};
    case TNetworkKind::nkNCM:
    case TNetworkKind::nkRNDIS:
        return TActiveLink{ALink.Kind, ALink.Address, ALink.Mask, ALink.Port};
    case TNetworkKind::nkWifiClient:
        if (!AWifi.Address)
            return std::nullopt;
        return TActiveLink{ALink.Kind, *AWifi.Address, ALink.Mask, ALink.Port};
    case TNetworkKind::nkWifiAccessPoint:
        break;
    }
    // The access point falls through to here: it takes the configured access point address with a
    // /24 mask.
    return TActiveLink{ALink.Kind, network.AccessPointAddress, TIPv4{255, 255, 255, 0}, ALink.Port};
}

// Example: while waiting for listeners, a DHCP client that already has its address but is named in
// neither list is shown as connected without an address, and a static client as still connecting.
TRegisterModel::TWifiNow TRegisterModel::Shown(TWifiNow AWifi) const
{
    const auto known = [this](TNetworkKind AKind) {
        return std::find(FListened.begin(), FListened.end(), AKind) != FListened.end() ||
               std::find(FNotListening.begin(), FNotListening.end(), AKind) != FNotListening.end();
    };
    if (!FWaitForListeners || !AWifi.Address || known(TNetworkKind::nkWifiClient))
        return AWifi;
    const auto* client = FPlan.Find(TNetworkKind::nkWifiClient);
    return {client && client->Static ? wsConnecting : wsConnected, std::nullopt};
}

// In waiting mode only a kind named as listened counts; otherwise every kind not named as not
// listening counts.
bool TRegisterModel::Listened(TNetworkKind AKind) const
{
    if (FWaitForListeners)
        return std::find(FListened.begin(), FListened.end(), AKind) != FListened.end();
    return std::find(FNotListening.begin(), FNotListening.end(), AKind) == FNotListening.end();
}

void TRegisterModel::Refresh()
{
    const auto wifi = Shown(Wifi(platform::Clock().NowMs()));
    FTables.Set(stCommunication, CommunicationRow, cfWifiState, wifi.State);
    // Indexed by row from 1; index 0 stays unused. While rebooting every entry stays false, so
    // every row shows asNone.
    std::array<bool, NetworkRows + 1> rowUp{};
    if (!Rebooting())
        for (const auto& link : FPlan.Links) {
            const auto active = Active(link, wifi);
            // The access point is skipped, so its row never shows the address as obtained.
            if (!active || link.Kind == TNetworkKind::nkWifiAccessPoint)
                continue;
            const auto row = static_cast<std::size_t>(link.Row);
            rowUp[row] = Listened(link.Kind);
            // An address from DHCP is shown in the row once, when it comes; what is written into
            // the row afterwards is the next start's business.
            if (!link.Static && !FDhcpShown[row]) {
                FDhcpShown[row] = true;
                for (int i = 0; i < AddressFields; ++i)
                    FTables.Set(stNetwork, link.Row, nfAddress + i, active->Address[static_cast<std::size_t>(i)]);
            }
        }
    for (int row = 1; row <= NetworkRows; ++row)
        FTables.Set(stNetwork, row, nfAddressState, rowUp[static_cast<std::size_t>(row)] ? asObtained : asNone);
}

// The Wi-Fi state is taken here without Shown, so a client whose address the fields still hide is
// returned anyway; this lets its listener be bound before any field says it listens.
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

void TRegisterModel::WaitForListeners()
{
    FWaitForListeners = true;
    Refresh();
}

void TRegisterModel::SetListening(std::vector<TNetworkKind> AListened, std::vector<TNetworkKind> ANotListening)
{
    FListened = std::move(AListened);
    FNotListening = std::move(ANotListening);
    Refresh();
}

// True while the plan has a Wi-Fi client, the register is not rebooting and the client has no
// address yet, whatever the reason.
bool TRegisterModel::LinksPending()
{
    return FPlan.Find(TNetworkKind::nkWifiClient) && !Rebooting() && !Wifi(platform::Clock().NowMs()).Address;
}

TOutcome TRegisterModel::Failure(std::int32_t AResult)
{
    return TOutcome{AResult, TPayloadWriter().String(ResultDescription(AResult)).Take(), false};
}

// FRebootEndsMs starts at 0, so this is false until the first Reboot.
bool TRegisterModel::Rebooting() const
{
    return platform::Clock().NowMs() < FRebootEndsMs;
}

// Failing conditions also map to 4 here; GetECRStatus answers them with a failure before Mode is
// called.
std::int32_t TRegisterModel::Mode() const
{
    switch (FCondition) {
    case TCondition::cnAwaitingReset:
        return 9;
    case TCondition::cnAfterReset:
        return 3;
    default:
        return 4;
    }
}

TOutcome TRegisterModel::Execute(const kktlink::TFrame& ARequest)
{
    // Refreshing first lets a table read see the fields as they stand on the clock now.
    Refresh();
    // The password is checked before the command, so a wrong password fails even for an unknown
    // command.
    if (ARequest.Word != FSettings.Password)
        return Failure(rcBadPassword);

    TPayloadReader reader(ARequest.Payload);
    // Nothing has been read from the reader yet, so AtEnd here means that the payload is empty;
    // any extra bytes give rcBadLength.
    auto noArguments = [&](TOutcome (TRegisterModel::*AStep)()) {
        return reader.AtEnd() ? (this->*AStep)() : Failure(rcBadLength);
    };
    switch (static_cast<TCommand>(ARequest.Command)) {
    case TCommand::cmGetDeviceMetrics:
        return noArguments(&TRegisterModel::GetDeviceMetrics);
    case TCommand::cmGetECRStatus:
        return noArguments(&TRegisterModel::GetECRStatus);
    case TCommand::cmReadSerialNumber:
        return reader.AtEnd() ? Success(TPayloadWriter().String(FSettings.Identity.SerialNumber).Take())
                              : Failure(rcBadLength);
    case TCommand::cmGetFieldStruct:
    case TCommand::cmReadTable:
    case TCommand::cmWriteTable:
        return FieldCommand(ARequest);
    case TCommand::cmReadModelParam:
        return ReadModelParam(reader);
    // These two only check that the payload is empty and change no state.
    case TCommand::cmResetECR:
    case TCommand::cmSaveParams:
        return reader.AtEnd() ? Success() : Failure(rcBadLength);
    case TCommand::cmRebootKKT:
        return noArguments(&TRegisterModel::Reboot);
    case TCommand::cmResetSettings:
        return noArguments(&TRegisterModel::ResetSettings);
    case TCommand::cmSetDate:
        return SetDate(reader, false);
    case TCommand::cmConfirmDate:
        return SetDate(reader, true);
    case TCommand::cmSetTime:
        return SetTime(reader);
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
    case TCondition::cnSettingsDamaged:
        return Failure(rcSettingsDamaged);
    case TCondition::cnMemoryError:
        return Failure(rcSettingsMemoryError);
    case TCondition::cnUninitialised:
        return Failure(rcSettingsUninitialised);
    default:
        break;
    }
    const auto& id = FSettings.Identity;
    return Success(
        TPayloadWriter().Int(Mode()).String(id.FirmwareVersion).Date(id.FirmwareDate).Int(id.FirmwareBuild).Take());
}

// Every field command starts with table, row and field; a write follows them with a type byte and
// a value of that type, and the payload must end there.
TOutcome TRegisterModel::FieldCommand(const kktlink::TFrame& ARequest)
{
    TPayloadReader reader(ARequest.Payload);
    const int table = reader.Int();
    const int row = reader.Int();
    const int field = reader.Int();
    const auto command = static_cast<TCommand>(ARequest.Command);

    if (command == TCommand::cmWriteTable) {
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

    // Reads and structure queries take no value, so any bytes after the three coordinates give
    // rcBadLength.
    if (!reader.AtEnd())
        return Failure(rcBadLength);
    const TFieldDef* def = nullptr;
    // Locate checks the coordinates and yields the field's definition, which both answers below
    // need.
    if (const auto rc = FTables.Locate(table, row, field, def); rc != rcOk)
        return Failure(rc);

    TPayloadWriter out;
    if (command == TCommand::cmGetFieldStruct) {
        // The structure answer is the type byte, the size as a word, the minimum, the maximum and
        // the name.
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
    // Only three parameter numbers are known, each read from the identity; any other fails with
    // rcBadModelParam.
    switch (number) {
    case mpOfdServerTable:
        value = id.OfdServerTable;
        break;
    case mpKeyServerTable:
        value = id.KeyServerTable;
        break;
    case mpOfdExchangeTable:
        value = id.OfdExchangeTable;
        break;
    default:
        return Failure(rcBadModelParam);
    }
    return Success(TPayloadWriter().Int(value).Take());
}

TOutcome TRegisterModel::ResetSettings()
{
    FTables.ResetToDefaults();
    // Damaged settings memory keeps failing the status query until the clock is set as well:
    // only then is the reset known to have taken.
    if (!FailsStatusQuery(FCondition))
        FCondition = TCondition::cnAfterReset;
    // The date and time progress is cleared, so a date entered before the reset has to be entered
    // and confirmed again.
    FAwaitingClock = true;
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
    // Without confirmation the date is only stored; a later entry replaces it.
    if (!AConfirm) {
        FEnteredDate = date;
        return Success();
    }
    // Confirming a different date fails and keeps the stored date, so a confirmation with the
    // right date can still follow.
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
    // The time value is checked but not kept; only the fact that it was set counts.
    FTimeSet = true;
    LeaveAfterResetWhenClockSet();
    return Success();
}

void TRegisterModel::LeaveAfterResetWhenClockSet()
{
    // All three are needed, so date and time can be set in either order; outside the after-reset
    // wait, setting them changes no condition.
    if (FAwaitingClock && FDateConfirmed && FTimeSet) {
        FAwaitingClock = false;
        FCondition = TCondition::cnReady;
    }
}

TOutcome TRegisterModel::Reboot()
{
    FRebootEndsMs = platform::Clock().NowMs() + FSettings.RebootTimeMs;
    // The tables cannot change while the register is down: the links they select now are those
    // it comes back on.
    FBootMs = FRebootEndsMs;
    // Selected again now because the tables cannot change during the reboot, so the register comes
    // back on these links.
    FPlan = SelectLinks(FTables, FSettings.Identity.Family);
    // Clearing these makes the rows show DHCP addresses again and show no address as obtained
    // until the listeners are reported anew.
    FDhcpShown = {};
    FListened.clear();
    FNotListening.clear();
    auto outcome = Success();
    // Tells the caller to restart the register once this answer is out.
    outcome.Reboot = true;
    return outcome;
}

} // namespace kktemu
