#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DeviceIdentity.h"
#include "FaultControl.h"
#include "LinkPlan.h"
#include "SettingsTables.h"
#include "kktlink/LinkProtocol.h"
#include "kktlink/RegisterTables.h"

// The emulated register: what it answers to each command of the link protocol.
namespace kktemu {

// The register's state as it matters to a status query (kktlink/PROTOCOL.md, "Modes").
enum class TCondition {
    cnReady,           // mode 4
    cnAwaitingReset,   // mode 9
    cnSettingsDamaged, // GetECRStatus fails with 116
    cnMemoryError,     // ... with 120
    cnUninitialised,   // ... with 121
    cnAfterReset,      // mode 3 until date and time are set
};
// The failing states above last until the settings are reset and then the date is set and
// confirmed and the time set; the register is then in normal work.

std::optional<TCondition> ConditionByName(std::string_view AName); // ready, mode9, 116, 120, 121

// The register's network at the factory and the world around it: what a DHCP server gives it,
// how long its Wi-Fi takes to join and to get an address, which access point is in reach.
struct TNetworkSettings {
    // The factory tables select Ethernet on row 1 with this static address (0.0.0.0: every
    // address of the machine) and port; without network, the serial line only.
    bool FactoryNetwork = true;
    TIPv4 FactoryAddress{0, 0, 0, 0};
    std::uint16_t FactoryPort = kktlink::DefaultTcpPort; // 0: the first start takes a free port and keeps it
    TIPv4 DhcpAddress{127, 0, 0, 1};                     // what DHCP gives the Ethernet interface
    TIPv4 WifiDhcpAddress{127, 0, 0, 1};                 // ... and the Wi-Fi client
    TIPv4 AccessPointAddress{192, 168, 4, 1};
    std::uint32_t WifiConnectMs = 2000; // from the start to joining the access point
    std::uint32_t WifiAddressMs = 1000; // from joining to a DHCP address
    // The only access point in reach: the client joins it only by this name and, when set, this
    // password. Empty: any named access point.
    std::optional<std::string> WifiNetwork;
    std::optional<std::string> WifiPassword;
};

struct TRegisterSettings {
    TDeviceIdentity Identity = DefaultIdentity(TDeviceFamily::dfW);
    std::uint32_t Password = 30;
    TCondition Condition = TCondition::cnReady;
    std::uint32_t RebootTimeMs = 3000;
    TNetworkSettings Network;
};

// A network link that is up: where the register answers on it.
struct TActiveLink {
    TNetworkKind Kind = TNetworkKind::nkEthernet;
    TIPv4 Address{};
    TIPv4 Mask{};
    std::uint16_t Port = 0;

    friend bool operator==(const TActiveLink&, const TActiveLink&) = default;
};

struct TOutcome {
    std::int32_t Result = rcOk;
    kktlink::TBytes Payload; // the outputs on success, the description otherwise
    bool Reboot = false;     // the register restarts once this answer is out
};

class TRegisterModel {
public:
    // AFaults, when given, adds the Wi-Fi faults in force; the register starts at once.
    explicit TRegisterModel(TRegisterSettings ASettings, IFaultSource* AFaults = nullptr);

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

    // The links the tables selected at the last start (or the coming one, during a reboot).
    const TLinkPlan& Plan() const { return FPlan; }
    // The network links up now, on the clock; none while the register restarts. Also brings the
    // fields the register keeps itself up to date (Wi-Fi state, address states, DHCP addresses).
    std::vector<TActiveLink> ActiveLinks();
    // A link of the plan is not up yet but may still come up (Wi-Fi joining or waiting for its
    // address, or held back by a fault that may go).
    bool LinksPending();
    // From now on a link counts as up in the fields the register keeps itself only once
    // SetListening names it: no field says the register listens before its listener is there.
    // Without this (a register reached without listeners, such as the Windows test driver's),
    // every link up on the clock counts as listened on unless named as not listening.
    void WaitForListeners();
    // Of the links up on the clock, those listened on now and those that could not be: the rows
    // of the latter do not show the address as obtained. A link named in neither (only after
    // WaitForListeners) shows as it was before it came up; a Wi-Fi client with a static address
    // as not joined yet. Holds until the next call or the next restart.
    void SetListening(std::vector<TNetworkKind> AListened, std::vector<TNetworkKind> ANotListening);
    // The first start took APort for a factory port of 0; the tables keep it, resets included.
    void AdoptPort(std::uint16_t APort);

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
    void SetFactoryNetwork();

    // The Wi-Fi client at a moment: its state and, once it has one, its address.
    struct TWifiNow {
        std::int32_t State = kktlink::wsNoModule;
        std::optional<TIPv4> Address;
    };
    TWifiNow Wifi(std::uint64_t ANowMs);
    // What the fields show of AWifi: the state before the client had its address, until the
    // client's link is listened on or known not to be.
    TWifiNow Shown(TWifiNow AWifi) const;
    bool Listened(TNetworkKind AKind) const;
    std::optional<TActiveLink> Active(const TNetworkLink& ALink, const TWifiNow& AWifi) const;
    void Refresh();

    TRegisterSettings FSettings;
    IFaultSource* FFaults;
    TSettingsTables FTables;
    TLinkPlan FPlan;
    std::uint64_t FBootMs = 0;
    std::array<bool, kktlink::NetworkRows + 1> FDhcpShown{}; // per row of the network table, from 1
    bool FWaitForListeners = false;
    std::vector<TNetworkKind> FListened;
    std::vector<TNetworkKind> FNotListening;
    TCondition FCondition;
    std::optional<kktlink::TDate> FEnteredDate;
    bool FAwaitingClock = false; // the settings were reset; date and time are still to be set
    bool FDateConfirmed = false;
    bool FTimeSet = false;
    std::uint64_t FRebootEndsMs = 0;
};

} // namespace kktemu
