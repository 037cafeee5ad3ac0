/*
 * Runs the doctor's checks in a fixed order. Each check returns a finding (ok, warning, fail or
 * skipped), and an exception from a check becomes that check's failure, so the run never stops
 * early. TDoctor keeps what earlier checks learned: the driver is ready, the register is selected,
 * the register's link was read from its tables, the adapter failed, the relay is running and it
 * answers. A later check skips itself, naming the check it waits on, when that state is missing.
 * RunDoctor runs one doctor, prints the findings as text or JSON, and turns them into the exit
 * status.
 */
#include "cli/CliDoctor.h"

#include <chrono>
#include <optional>

#include "cli/CliHost.h"
#include "cli/DoctorReport.h"
#include "cli/Terminal.h"
#include "engine/FirewallCheck.h"
#include "engine/NetworkAdapterHelper.h"
#include "engine/RegisterInterface.h"
#include "engine/SearchDevice.Page.h"
#include "engine/ServiceManager.h"
#include "engine/SocksProbe.h"
#include "engine/untDriver.h"
#include "flow/ConnectDevicePresenter.h"
#include "flow/SearchDevicePresenter.h"
#include "flow/Texts.h"
#include "platform/Utf8Text.h"

namespace {

using namespace std::chrono_literals;

// The relay answers a greeting at once; a register gives it no longer than this either.
constexpr auto RelayGreetingLimit = 5s;
// Above the relay's own limit for a first connect attempt would be too long to wait at a shop;
// a target that takes longer counts as unreachable.
constexpr auto TargetLimit = 15s;

// The relay service's name, as IsServiceInstalled, GetServiceState and IsServiceAutoStart look it
// up.
constexpr const char* RelayServiceName = "ferrolink";

// The checks' names serve as the report's keys, and DoctorSkippedAfter quotes them to tell which
// earlier check a skipped one depends on; Run also compares the target's name by text to leave
// that check out.
constexpr const char* CheckDriverName = "driver";
constexpr const char* CheckRegisterName = "register";
constexpr const char* CheckSettingsName = "register_settings";
constexpr const char* CheckAdapterName = "adapter";
constexpr const char* CheckServiceName = "relay_service";
constexpr const char* CheckListeningName = "relay_listening";
constexpr const char* CheckFirewallName = "firewall";
constexpr const char* CheckTargetName = "target";

// What the register's tables say about its link, once read.
struct TRegisterLink {
    // Stays wtUnknown until the register's interface selectors name an interface; CheckSettings
    // fails, without storing a link, when none is named.
    TWorkType WorkType = wtUnknown;
    TInterfaceParams Params;
    TProxySettings Proxy;
};

// Builds a finding of name, status, detail and hint; Ok and Skipped carry an empty hint, while
// Warning and Fail carry one.
TDoctorCheck Ok(const char* AName, std::string ADetail)
{
    return {AName, TCheckStatus::csOk, std::move(ADetail), {}};
}

TDoctorCheck Warning(const char* AName, std::string ADetail, std::string AHint)
{
    return {AName, TCheckStatus::csWarning, std::move(ADetail), std::move(AHint)};
}

TDoctorCheck Fail(const char* AName, std::string ADetail, std::string AHint)
{
    return {AName, TCheckStatus::csFail, std::move(ADetail), std::move(AHint)};
}

TDoctorCheck Skipped(const char* AName, std::string AReason)
{
    return {AName, TCheckStatus::csSkipped, std::move(AReason), {}};
}

// The proxy's address and port joined by a colon, as findings quote the relay.
std::string Endpoint(const TProxySettings& AProxy)
{
    return IPAddressToStr(AProxy.Address) + ":" + std::to_string(AProxy.Port);
}

// Puts ", " before every text but the first, so {"a", "b"} gives "a, b" and an empty list gives an
// empty string.
std::string Joined(const std::vector<std::string>& ATexts)
{
    std::string result;
    for (const auto& text : ATexts)
        result += (result.empty() ? "" : ", ") + text;
    return result;
}

// The adapter name part of a USB network's kind.
const char* AdapterKind(TWorkType AType)
{
    // Any kind other than NCM yields the RNDIS name part; InspectAdapter calls this only after it
    // has checked that the kind is NCM or RNDIS.
    return AType == wtNCM ? NCMAdapterNamePart : RNDISAdapterNamePart;
}

// One doctor run; the checks must run in Run's order because each one reads the flags that earlier
// checks set.
class TDoctor {
public:
    TDoctor(const TCliOptions& AOptions, const std::atomic<bool>& AInterrupted, std::ostream* AProgress)
        : FOptions(AOptions), FInterrupted(AInterrupted), FProgress(AProgress)
    {
    }
    // Frees the program-wide driver whenever one is assigned at the end, including after a failed
    // version check; copying is deleted so that no second object frees it again.
    ~TDoctor()
    {
        if (DriverAssigned())
            FreeDriver();
    }
    TDoctor(const TDoctor&) = delete;
    TDoctor& operator=(const TDoctor&) = delete;

    // Appends one finding per step in the table's order; without --target the target check is left
    // out of the report entirely.
    std::vector<TDoctorCheck> Run()
    {
        std::vector<TDoctorCheck> checks;
        // Pairs of check name and member function; their order is the order of dependence between
        // the checks.
        const std::pair<const char*, TDoctorCheck (TDoctor::*)()> steps[] = {
            {CheckDriverName, &TDoctor::CheckDriver},     {CheckRegisterName, &TDoctor::CheckRegister},
            {CheckSettingsName, &TDoctor::CheckSettings}, {CheckAdapterName, &TDoctor::CheckAdapter},
            {CheckServiceName, &TDoctor::CheckService},   {CheckListeningName, &TDoctor::CheckListening},
            {CheckFirewallName, &TDoctor::CheckFirewall}, {CheckTargetName, &TDoctor::CheckTarget},
        };
        for (const auto& [name, check] : steps) {
            if (name == std::string(CheckTargetName) && !FOptions.Target)
                continue;
            // Once interrupted, each remaining check is reported as skipped, not dropped, so the
            // report still names it; a check that is already running, such as the search, stops by
            // itself.
            if (FInterrupted) {
                checks.push_back(Skipped(name, texts::DoctorInterrupted));
                continue;
            }
            // FProgress is set only when standard error is a terminal (see RunDoctor), so piped
            // output gets no progress lines.
            if (FProgress)
                *FProgress << texts::DoctorChecking(name) << std::endl;
            try {
                checks.push_back((this->*check)());
            } catch (const std::exception& e) {
                // Whatever a check meets (a driver's or a system's failure) is its finding.
                checks.push_back(Fail(name, platform::ValidUtf8(e.what()), {}));
            }
        }
        return checks;
    }

private:
    // Any failure to create the driver counts as a missing driver. FDriverReady is set only after
    // the installed version is at least MinimumDriverVersion, and CheckRegister waits on it.
    TDoctorCheck CheckDriver()
    {
        const auto minimum = DriverVersionText(MinimumDriverVersion);
        try {
            CreateDriver();
        } catch (const std::exception&) {
            // Whatever failed, the engineer needs the driver installed, as the first page says.
            return Fail(CheckDriverName, texts::DoctorDriverMissing, texts::DoctorDriverInstall(minimum));
        }
        auto& driver = Driver();
        // The driver's four version parts, converted to unsigned, are compared as a TDriverVersion
        // against the minimum.
        const TDriverVersion installed{static_cast<std::uint32_t>(driver.DriverMajorVersion()),
                                       static_cast<std::uint32_t>(driver.DriverMinorVersion()),
                                       static_cast<std::uint32_t>(driver.DriverRelease()),
                                       static_cast<std::uint32_t>(driver.DriverBuild())};
        const auto version = DriverVersionText(installed);
        if (installed < MinimumDriverVersion)
            return Fail(CheckDriverName, texts::DoctorDriverTooOld(version, minimum),
                        texts::DoctorDriverInstall(minimum));
        FDriverReady = true;
        return Ok(CheckDriverName, texts::DoctorDriverVersion(version, minimum));
    }

    // The registers the search page finds, as orvane-cli search finds them.
    std::vector<TSearchDeviceRec> Search()
    {
        // No notes stream, so message boxes raised during the search are dropped; an error box
        // still throws its text (TCliHost::ShowBox).
        TCliHost host(nullptr);
        // Each search gets engines for the serial ports enumerated at that moment and for the
        // network announcements on the option's UDP port.
        TSearchDevicePresenter page(host, {[this](TSearchDeviceMulti& ASearch) {
                                        TSerialPorts ports;
                                        ports.EnumerateSerialPorts();
                                        AddSearchEngines(ASearch, ports, FOptions.AnnouncePort);
                                    }});
        // Found is read after RunSearchPage returns, whether the search ended or was stopped by
        // the interrupt.
        RunSearchPage(page, FInterrupted);
        const auto& found = page.Found();
        return {found.begin(), found.end()};
    }

    // The register's model as it names itself; empty when it does not say.
    static std::string ModelOf(TKassor& ADriver)
    {
        TDriverDisconnect guard(ADriver);
        // An empty model is returned whenever GetDeviceMetrics returns anything other than zero.
        if (ADriver.GetDeviceMetrics() != 0)
            return {};
        return platform::ValidUtf8(ADriver.UDescription());
    }

    // With --com or --ip the given record is used and no search runs. Otherwise the first register
    // the search found is the one checked. FRegisterReady is set only when SelectDevice succeeds.
    TDoctorCheck CheckRegister()
    {
        if (!FDriverReady)
            return Skipped(CheckRegisterName, texts::DoctorSkippedAfter(CheckDriverName));
        std::vector<TSearchDeviceRec> found;
        if (FOptions.DeviceGiven) {
            found.push_back(FOptions.Device);
        } else {
            found = Search();
            if (found.empty())
                return Fail(CheckRegisterName, texts::DoctorRegisterNotFound, texts::DoctorRegisterConnect);
        }
        const auto& chosen = found.front();
        const auto connection = ConnectionText(chosen);
        try {
            // EDeviceNotSupported is caught before the general exception so that an unsupported
            // model gets its own hint instead of the link advice.
            SelectDevice(Driver(), Controller(), chosen);
        } catch (const EDeviceNotSupported& e) {
            return Fail(CheckRegisterName, connection + ": " + e.what(), texts::DoctorRegisterUnsupported);
        } catch (const std::exception& e) {
            return Fail(CheckRegisterName, texts::DoctorRegisterNoAnswer(connection, platform::ValidUtf8(e.what())),
                        texts::DoctorRegisterCheckLink);
        }
        FRegisterReady = true;
        const auto& p = Controller().DeviceParams;
        auto model = ModelOf(Driver());
        // Falls back to the record's name; for a register given by --com or --ip that is the
        // unknown-device text that DeviceOf puts there.
        if (model.empty())
            model = platform::ValidUtf8(chosen.Name);
        const auto detail =
            texts::DoctorRegisterFound(model, platform::ValidUtf8(p.SerialNumber), platform::ValidUtf8(p.FirmwareVer),
                                       DateText(p.FirmwareDate), p.FirmwareBuild, connection);
        // Several registers found is a warning, not a failure; the detail still describes the
        // first, which is the one the later checks use.
        if (found.size() > 1)
            return Warning(CheckRegisterName, texts::DoctorSeveralRegisters(found.size(), detail),
                           texts::DoctorOneRegister);
        return Ok(CheckRegisterName, detail);
    }

    // Reads which interface the register's selectors choose, then that interface's parameters and
    // proxy settings. FLink is stored only when all three reads succeed, and the adapter,
    // listening, firewall and target checks depend on it.
    TDoctorCheck CheckSettings()
    {
        if (!FRegisterReady)
            return Skipped(CheckSettingsName, texts::DoctorSkippedAfter(CheckRegisterName));
        auto& driver = Driver();
        auto& controller = Controller();
        TDriverDisconnect guard(driver);
        TRegisterLink link;
        try {
            link.WorkType = SelectedWorkType(controller.DeviceParams.GetDeviceType(),
                                             ReadInterfaceSelectors(driver, controller.DeviceParams.GetDeviceType()));
            if (link.WorkType == wtUnknown)
                return Fail(CheckSettingsName, texts::DoctorNoInterface, texts::DoctorSetUpRegister);
            // Set before ReadInterfaceParams and WorkTypeParams so that both work on the interface
            // just found.
            controller.WorkType = link.WorkType;
            ReadInterfaceParams(driver, controller);
            link.Params = controller.WorkTypeParams();
            link.Proxy = ReadProxySettings(driver, controller);
        } catch (const std::exception& e) {
            return Fail(CheckSettingsName, texts::DoctorSettingsUnreadable + platform::ValidUtf8(e.what()),
                        texts::DoctorRegisterCheckLink);
        }
        FLink = link;
        const auto detail =
            texts::DoctorSettings(link.WorkType, link.Params.isStatic, IPAddressToStr(link.Params.IP),
                                  IPAddressToStr(link.Params.Mask), IPAddressToStr(link.Params.Gateway),
                                  link.Proxy.Enabled, IPAddressToStr(link.Proxy.Address), link.Proxy.Port);
        // A register with its proxy off still reports its settings, but as a warning with the hint
        // to turn the proxy on.
        if (!link.Proxy.Enabled)
            return Warning(CheckSettingsName, detail, texts::DoctorTurnProxyOn);
        return Ok(CheckSettingsName, detail);
    }

    // Only a failure sets FAdapterFailed; a skip or an ok leaves CheckListening free to probe.
    TDoctorCheck CheckAdapter()
    {
        auto check = InspectAdapter();
        FAdapterFailed = check.Status == TCheckStatus::csFail;
        return check;
    }

    // Applies only to NCM and RNDIS. Exactly one adapter of that kind must exist, be enabled, and
    // hold the address the register sends to among its IPv4 addresses.
    TDoctorCheck InspectAdapter()
    {
        if (!FLink)
            return Skipped(CheckAdapterName, texts::DoctorSkippedAfter(CheckSettingsName));
        const auto type = FLink->WorkType;
        if (type != wtNCM && type != wtRNDIS)
            return Skipped(CheckAdapterName, texts::DoctorNotUsbNetwork(type));
        // The register sends to its proxy when it has one, else to its gateway: the PC's adapter.
        const auto expected = IPAddressToStr(FLink->Proxy.Enabled ? FLink->Proxy.Address : FLink->Params.Gateway);
        std::vector<TAdapterState> adapters;
        try {
            adapters = FindAdapters(AdapterKind(type));
        } catch (const std::exception& e) {
            return Fail(CheckAdapterName, texts::DoctorAdaptersUnreadable + platform::ValidUtf8(e.what()),
                        texts::DoctorCheckRights);
        }
        if (adapters.empty())
            return Fail(CheckAdapterName, texts::DoctorNoAdapter(AdapterKind(type)), texts::DoctorAdapterCable(type));
        // Two or more adapters of the same kind fail with all their names listed, since the
        // register's address could be taken by either.
        if (adapters.size() > 1) {
            std::vector<std::string> names;
            for (const auto& adapter : adapters)
                names.push_back(adapter.Name);
            return Fail(CheckAdapterName, texts::DoctorSeveralAdapters(Joined(names)), texts::DoctorKeepOneAdapter);
        }
        const auto& adapter = adapters.front();
        if (!adapter.Enabled)
            return Fail(CheckAdapterName, texts::DoctorAdapterDown(adapter.Name), texts::DoctorAdapterEnable);
        const auto& held = adapter.IPv4Addresses;
        // Compares the dotted text of the expected address with each address the adapter holds; an
        // adapter with no addresses is reported with its own text.
        if (std::find(held.begin(), held.end(), expected) == held.end())
            return Fail(CheckAdapterName,
                        texts::DoctorAdapterWrongAddress(
                            adapter.Name, held.empty() ? texts::DoctorNoAddresses : Joined(held), expected),
                        texts::DoctorAdapterGiveAddress(expected));
        return Ok(CheckAdapterName, texts::DoctorAdapterOk(adapter.Name, expected));
    }

    // When the settings were never read (FLink empty), the service is still checked. A service
    // that is starting gives a warning without setting FRelayRunning, so CheckListening then
    // skips.
    TDoctorCheck CheckService()
    {
        // A register that does not use the proxy does not need the relay.
        if (FLink && !FLink->Proxy.Enabled)
            return Skipped(CheckServiceName, texts::DoctorProxyOff);
        if (!IsServiceInstalled(RelayServiceName))
            return Fail(CheckServiceName, texts::ServiceNotInstalled, texts::ServiceInstallAdvice);
        const auto state = GetServiceState(RelayServiceName);
        if (state == ServiceStartPending)
            return Warning(CheckServiceName, texts::DoctorServiceStarting, texts::DoctorServiceWait);
        if (state != ServiceRunning)
            return Fail(CheckServiceName, texts::ServiceNotRunning, texts::DoctorServiceStart);
        // Set before the auto-start question, because a running service can be probed whatever its
        // start mode is.
        FRelayRunning = true;
        const auto autoStart = IsServiceAutoStart(RelayServiceName);
        // IsServiceAutoStart returns no value when the start mode cannot be told; that still
        // counts as ok, with its own text.
        if (!autoStart)
            return Ok(CheckServiceName, texts::DoctorServiceAutoStartUnknown);
        if (!*autoStart)
            return Warning(CheckServiceName, texts::DoctorServiceNotAutoStart, texts::DoctorServiceEnable);
        return Ok(CheckServiceName, texts::DoctorServiceReady);
    }

    // Why the relay cannot be probed as the register would reach it; nothing when it can.
    std::optional<std::string> RelayUnknown() const
    {
        if (!FLink)
            return texts::DoctorSkippedAfter(CheckSettingsName);
        if (!FLink->Proxy.Enabled)
            return std::string(texts::DoctorProxyOff);
        return std::nullopt;
    }

    // Skips, in this order, for an unknown relay, a relay that is not running and a failed
    // adapter, then sends a SOCKS greeting to the proxy's address and port. Only soOk sets
    // FRelayAnswers, which the target check needs.
    TDoctorCheck CheckListening()
    {
        if (const auto reason = RelayUnknown())
            return Skipped(CheckListeningName, *reason);
        if (!FRelayRunning)
            return Skipped(CheckListeningName, texts::DoctorSkippedAfter(CheckServiceName));
        // Over a USB network the proxy's address is the adapter's: without it the PC has none.
        if (FAdapterFailed)
            return Skipped(CheckListeningName, texts::DoctorSkippedAfter(CheckAdapterName));
        const auto endpoint = Endpoint(FLink->Proxy);
        const auto result = ProbeSocksGreeting(IPAddressToStr(FLink->Proxy.Address),
                                               static_cast<std::uint16_t>(FLink->Proxy.Port), RelayGreetingLimit);
        const auto hint = texts::DoctorRelayListenHint(endpoint);
        switch (result.Outcome) {
        case TSocksOutcome::soOk:
            FRelayAnswers = true;
            return Ok(CheckListeningName, texts::DoctorRelayAnswers(endpoint, result.Elapsed.count()));
        case TSocksOutcome::soRefused:
            return Fail(CheckListeningName, texts::DoctorRelayRefused(endpoint), hint);
        case TSocksOutcome::soTimedOut:
            return Fail(CheckListeningName,
                        texts::DoctorRelayTimedOut(endpoint, std::chrono::seconds(RelayGreetingLimit).count()), hint);
        case TSocksOutcome::soClosed:
            return Fail(CheckListeningName, texts::DoctorRelayClosed(endpoint), hint);
        case TSocksOutcome::soWrongAnswer:
        case TSocksOutcome::soRejected:
            return Fail(CheckListeningName, texts::DoctorRelayWrongAnswer(endpoint), hint);
        // soNetwork leaves the switch for the network failure below, which carries the probe's
        // reason text.
        case TSocksOutcome::soNetwork:
            break;
        }
        return Fail(CheckListeningName, texts::DoctorRelayNetwork(endpoint, platform::ValidUtf8(result.Reason)), hint);
    }

    // Whether a system firewall is present is asked first, so on a system without one the check
    // skips for that reason before the link matters. The rule is looked up for the proxy's port
    // and the register's own address, and does not depend on the relay running.
    TDoctorCheck CheckFirewall()
    {
        if (!SystemFirewallPresent())
            return Skipped(CheckFirewallName, texts::DoctorFirewallNotHere);
        if (const auto reason = RelayUnknown())
            return Skipped(CheckFirewallName, *reason);
        const auto port = FLink->Proxy.Port;
        const auto client = IPAddressToStr(FLink->Params.IP);
        const auto answer = CheckRelayFirewall(static_cast<std::uint16_t>(port), client);
        switch (answer.Verdict) {
        case TFirewallVerdict::fvOff:
            return Ok(CheckFirewallName, texts::DoctorFirewallOff);
        case TFirewallVerdict::fvAllowed:
            return Ok(CheckFirewallName, texts::DoctorFirewallRule(platform::ValidUtf8(answer.Rule), port));
        case TFirewallVerdict::fvNoRule:
            return Fail(CheckFirewallName, texts::DoctorFirewallNoRule(port, client), texts::DoctorFirewallAddRule);
        // When the firewall cannot be read or the question does not apply, the result is a warning
        // carrying the firewall's reason, not a failure.
        case TFirewallVerdict::fvUnknown:
        case TFirewallVerdict::fvNotApplicable:
            break;
        }
        return Warning(CheckFirewallName, texts::DoctorFirewallUnreadable + platform::ValidUtf8(answer.Reason),
                       texts::DoctorFirewallAsk);
    }

    // Runs only when Run kept it, that is when --target was given, which makes dereferencing
    // FOptions.Target below valid. It asks the relay to connect to the target and gives it up to
    // TargetLimit.
    TDoctorCheck CheckTarget()
    {
        if (const auto reason = RelayUnknown())
            return Skipped(CheckTargetName, *reason);
        if (!FRelayAnswers)
            return Skipped(CheckTargetName, texts::DoctorSkippedAfter(CheckListeningName));
        const auto& target = *FOptions.Target;
        const auto name = target.Host + ":" + std::to_string(target.Port);
        const auto result =
            ProbeSocksConnect(IPAddressToStr(FLink->Proxy.Address), static_cast<std::uint16_t>(FLink->Proxy.Port),
                              target.Host, target.Port, TargetLimit);
        const auto hint = texts::DoctorTargetHint(name);
        const auto relay = Endpoint(FLink->Proxy);
        switch (result.Outcome) {
        case TSocksOutcome::soOk:
            return Ok(CheckTargetName, texts::DoctorTargetReached(name, result.Elapsed.count()));
        case TSocksOutcome::soRejected:
            // The relay answered but refused the connection; its SOCKS reply code is reported.
            return Fail(CheckTargetName, texts::DoctorTargetRejected(name, result.ReplyCode), hint);
        case TSocksOutcome::soTimedOut:
            return Fail(CheckTargetName, texts::DoctorRelayTimedOut(name, std::chrono::seconds(TargetLimit).count()),
                        hint);
        // Refused, closed and wrong-answer faults belong to the relay, so these texts quote the
        // relay's endpoint, not the target's.
        case TSocksOutcome::soRefused:
            return Fail(CheckTargetName, texts::DoctorRelayRefused(relay), hint);
        case TSocksOutcome::soClosed:
            return Fail(CheckTargetName, texts::DoctorRelayClosed(relay), hint);
        case TSocksOutcome::soWrongAnswer:
            return Fail(CheckTargetName, texts::DoctorRelayWrongAnswer(relay), hint);
        case TSocksOutcome::soNetwork:
            break;
        }
        return Fail(CheckTargetName, texts::DoctorRelayNetwork(relay, platform::ValidUtf8(result.Reason)), hint);
    }

    // References to the caller's options and interrupt flag; RunDoctor's temporary doctor ends
    // within the same statement, before either goes away.
    const TCliOptions& FOptions;
    const std::atomic<bool>& FInterrupted;
    std::ostream* FProgress;
    // Set by the checks in the order they run and read by the checks after them; all start false,
    // so a check that did not run counts as not passed.
    bool FDriverReady = false;
    bool FRegisterReady = false;
    std::optional<TRegisterLink> FLink;
    bool FAdapterFailed = false;
    bool FRelayRunning = false;
    bool FRelayAnswers = false;
};

} // namespace

// The report goes to AOut and the progress lines to AErr; the exit status depends only on whether
// DoctorPassed accepts the findings.
int RunDoctor(const TCliOptions& AOptions, const std::atomic<bool>& AInterrupted, std::ostream& AOut,
              std::ostream& AErr)
{
    // The temporary doctor is destroyed at the end of this statement, so the driver is freed
    // before the report is printed.
    const auto checks = TDoctor(AOptions, AInterrupted, StandardErrorIsTerminal() ? &AErr : nullptr).Run();
    if (AOptions.Json)
        PrintDoctorJson(checks, AOut);
    else
        PrintDoctorText(checks, AOut);
    return DoctorPassed(checks) ? ExitSuccess : ExitFailure;
}
