// The register's network in-process: which links its tables select, and how its Wi-Fi and
// addresses come up on the (manual) clock, with the faults in force.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CommandProcessor.h"
#include "EmulatorProcess.h"
#include "FaultControl.h"
#include "FaultOptions.h"
#include "LinkPlan.h"
#include "RegisterModel.h"
#include "platform/Clock.h"

using namespace kktemu;
using kktlink::TCommand;
using kktlink::TPayloadReader;
using kktlink::TPayloadWriter;

namespace {

enum class TWork { wkNCM, wkRNDIS, wkEthernet, wkWifi };

// The wizard's row of table 16 for a family and an interface.
int InterfaceRow(TDeviceFamily AFamily, TWork AWork)
{
    // Families other than W keep their one interface in row 1 of table 16, whatever the work. For
    // example, NXP with RNDIS and MH with NCM both get row 1.
    if (AFamily != TDeviceFamily::dfW)
        return 1;
    // On a W register, NCM and RNDIS share row 2 and Ethernet uses row 1. Wi-Fi breaks out to the
    // return below and gets row 3, as would any value outside the enum.
    switch (AWork) {
    case TWork::wkNCM:
    case TWork::wkRNDIS:
        return 2;
    case TWork::wkEthernet:
        return 1;
    case TWork::wkWifi:
        break;
    }
    return 3;
}

// ASSERT_EQ in a void helper ends only this helper on failure, and the caller goes on. The
// streamed table.row.field names the write that was refused.
void Put(TSettingsTables& ATables, int ATable, int ARow, int AField, TFieldValue AValue)
{
    ASSERT_EQ(ATables.Write(ATable, ARow, AField, AValue), rcOk) << ATable << "." << ARow << "." << AField;
}

// Writes the four octets of an address into four consecutive fields of a table 16 row. For
// example, AFirstField 3 puts 192, 168, 137 and 111 into fields 3 to 6.
void PutAddress(TSettingsTables& ATables, int ARow, int AFirstField, const TIPv4& AAddress)
{
    for (int i = 0; i < 4; ++i)
        Put(ATables, 16, ARow, AFirstField + i, AAddress[static_cast<std::size_t>(i)]);
}

// The fields the wizard writes to set a register up for AWork: a static address, the proxy, the
// port and the interface selectors of its family.
void WriteAsTheWizard(TSettingsTables& ATables, TDeviceFamily AFamily, TWork AWork, int AWifiMode = 1,
                      bool AStatic = true, TIPv4 AAddress = {192, 168, 137, 111})
{
    const int row = InterfaceRow(AFamily, AWork);
    // Access point mode (Wi-Fi mode 3) writes nothing to table 16, so its row keeps what it held.
    // The plan test accordingly skips the address check for that link.
    if (!(AWork == TWork::wkWifi && AWifiMode == 3)) {
        // Field 1 is 1 for a static address and 0 for DHCP. The factory test reads 1 there as
        // "static".
        Put(ATables, 16, row, 1, AStatic ? 1 : 0);
        Put(ATables, 16, row, 19, 1);
        Put(ATables, 16, row, 24, 1080);
        // Only a static setup writes the address (fields 3 to 6) and the mask (fields 11 to 14).
        // With DHCP those fields are left as they were.
        if (AStatic) {
            PutAddress(ATables, row, 3, AAddress);
            PutAddress(ATables, row, 11, {255, 255, 255, 0});
        }
        if (AWork != TWork::wkEthernet)
            PutAddress(ATables, row, 7, {192, 168, 137, 1});
    }
    // Table 21 row 1 is shared by all families. Field 3 set to 1 turns the network on; the second
    // plan test clears it and gets no links. Field 4 is the port, 7778, that each chosen link is
    // expected to carry.
    Put(ATables, 21, 1, 3, 1);
    Put(ATables, 21, 1, 4, 7778);
    // Each family keeps its interface selector in different fields of table 21 row 1, so
    // SelectLinks must read them per family.
    switch (AFamily) {
    case TDeviceFamily::dfNXP:
        Put(ATables, 21, 1, 1, 0);
        Put(ATables, 21, 1, 2, 1);
        Put(ATables, 21, 1, 6, 0);
        // On NXP, field 9 alone tells RNDIS (1) from Ethernet (0).
        Put(ATables, 21, 1, 9, AWork == TWork::wkRNDIS ? 1 : 0);
        break;
    case TDeviceFamily::dfMH:
        // MH selects by field 1 alone: 0 for NCM, 7 for RNDIS, 5 for Ethernet. For Wi-Fi it writes
        // nothing. The factory test reads 5 as MH Ethernet, and the off test uses 3 as a value no
        // link matches.
        if (AWork != TWork::wkWifi)
            Put(ATables, 21, 1, 1, AWork == TWork::wkNCM ? 0 : AWork == TWork::wkRNDIS ? 7 : 5);
        break;
    case TDeviceFamily::dfW:
        // W puts 1 for NCM and 2 for RNDIS in field 9. For Wi-Fi it writes the mode to field 6 and
        // the network name and password to fields 7 and 8, which the fault test matches against
        // the access point in reach.
        if (AWork == TWork::wkNCM || AWork == TWork::wkRNDIS)
            Put(ATables, 21, 1, 9, AWork == TWork::wkNCM ? 1 : 2);
        if (AWork == TWork::wkWifi) {
            Put(ATables, 21, 1, 6, AWifiMode);
            Put(ATables, 21, 1, 7, std::string("Касса"));
            Put(ATables, 21, 1, 8, std::string("secret"));
        }
        break;
    case TDeviceFamily::dfUnknown:
        break;
    }
}

// One row of the plan table: what the wizard writes (family, work, Wi-Fi mode) and the links
// SelectLinks must return, in order, as kind and table 16 row.
struct TPlanCase {
    const char* Name;
    TDeviceFamily Family;
    TWork Work;
    int WifiMode;
    std::vector<std::pair<TNetworkKind, int>> Links; // kind and row
};

// Keeps only kind and row of each link, in plan order, so a whole plan compares with one EXPECT_EQ
// against a case.
std::vector<std::pair<TNetworkKind, int>> KindsAndRows(const TLinkPlan& APlan)
{
    std::vector<std::pair<TNetworkKind, int>> links;
    for (const auto& link : APlan.Links)
        links.emplace_back(link.Kind, link.Row);
    return links;
}

// The register's network on a manual clock.
class RegisterNetwork : public ::testing::Test {
protected:
    // Each test installs its own manual clock as the platform clock, and the destructor removes it
    // so nothing keeps using a clock that is gone. Time moves only when a test calls Advance, so
    // every boundary below is checked to the millisecond.
    RegisterNetwork() { platform::SetClock(&FClock); }
    ~RegisterNetwork() override { platform::SetClock(nullptr); }
    platform::TManualClock FClock{100000};
};

kktlink::TFrame Request(TCommand ACommand, kktlink::TBytes APayload = {})
{
    // Every request uses the same first and third arguments to MakeRequest; only the command and
    // payload differ between calls.
    return kktlink::MakeRequest(1, ACommand, 30, std::move(APayload));
}

std::int32_t ReadInteger(TRegisterModel& AModel, int ATable, int ARow, int AField)
{
    // Reads through the register's command path, not the tables directly, so it sees what a client
    // would see, including fields the model fills in on the clock. The first byte of the answer
    // payload is skipped before the integer.
    const auto outcome =
        AModel.Execute(Request(TCommand::cmReadTable, TPayloadWriter().Int(ATable).Int(ARow).Int(AField).Take()));
    // EXPECT, not ASSERT, so a failed read is reported and the helper still returns whatever the
    // payload holds.
    EXPECT_EQ(outcome.Result, rcOk);
    TPayloadReader reader(outcome.Payload);
    reader.Byte();
    return reader.Int();
}

TIPv4 ReadAddress(TRegisterModel& AModel, int ARow)
{
    // Builds a row's address from fields 3 to 6 of table 16, each integer cut to one byte.
    TIPv4 address{};
    for (int i = 0; i < 4; ++i)
        address[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(ReadInteger(AModel, 16, ARow, 3 + i));
    return address;
}

void Reboot(TRegisterModel& AModel)
{
    // The reboot command must ask for a restart. The tests then see no links until the clock
    // passes RebootTimeMs.
    ASSERT_TRUE(AModel.Execute(Request(TCommand::cmRebootKKT)).Reboot);
}

std::vector<TNetworkKind> ActiveKinds(TRegisterModel& AModel)
{
    std::vector<TNetworkKind> kinds;
    for (const auto& link : AModel.ActiveLinks())
        kinds.push_back(link.Kind);
    return kinds;
}

} // namespace

// For each family and work, the wizard's writes must lead SelectLinks to exactly these links. W
// always lists Ethernet on row 1 before the link the wizard chose. The last link is the chosen one
// and carries the port.
TEST(LinkPlan, EachFamilyReadsTheFieldsTheWizardWrites)
{
    using K = TNetworkKind;
    const std::vector<TPlanCase> cases{
        {"nxp rndis", TDeviceFamily::dfNXP, TWork::wkRNDIS, 0, {{K::nkRNDIS, 1}}},
        {"nxp ethernet", TDeviceFamily::dfNXP, TWork::wkEthernet, 0, {{K::nkEthernet, 1}}},
        {"mh ncm", TDeviceFamily::dfMH, TWork::wkNCM, 0, {{K::nkNCM, 1}}},
        {"mh rndis", TDeviceFamily::dfMH, TWork::wkRNDIS, 0, {{K::nkRNDIS, 1}}},
        {"mh ethernet", TDeviceFamily::dfMH, TWork::wkEthernet, 0, {{K::nkEthernet, 1}}},
        {"w ncm", TDeviceFamily::dfW, TWork::wkNCM, 0, {{K::nkEthernet, 1}, {K::nkNCM, 2}}},
        {"w rndis", TDeviceFamily::dfW, TWork::wkRNDIS, 0, {{K::nkEthernet, 1}, {K::nkRNDIS, 2}}},
        {"w ethernet", TDeviceFamily::dfW, TWork::wkEthernet, 0, {{K::nkEthernet, 1}}},
        {"w wi-fi power saving", TDeviceFamily::dfW, TWork::wkWifi, 1, {{K::nkEthernet, 1}, {K::nkWifiClient, 3}}},
        {"w wi-fi", TDeviceFamily::dfW, TWork::wkWifi, 2, {{K::nkEthernet, 1}, {K::nkWifiClient, 3}}},
        {"w wi-fi access point", TDeviceFamily::dfW, TWork::wkWifi, 3, {{K::nkEthernet, 1}, {K::nkWifiAccessPoint, 3}}},
        {"unknown", TDeviceFamily::dfUnknown, TWork::wkEthernet, 0, {{K::nkEthernet, 1}}},
    };
    for (const auto& c : cases) {
        TSettingsTables tables(DefaultIdentity(c.Family));
        WriteAsTheWizard(tables, c.Family, c.Work, c.WifiMode);
        const auto plan = SelectLinks(tables, c.Family);
        EXPECT_TRUE(plan.NetworkEnabled) << c.Name;
        EXPECT_EQ(KindsAndRows(plan), c.Links) << c.Name;
        const auto& chosen = plan.Links.back();
        EXPECT_EQ(chosen.Port, 7778) << c.Name;
        // The address and /24 mask are checked on the chosen link, except for an access point,
        // whose row the wizard leaves unwritten, and for W Ethernet.
        if (chosen.Kind != K::nkWifiAccessPoint && !(c.Family == TDeviceFamily::dfW && c.Work == TWork::wkEthernet)) {
            EXPECT_EQ(chosen.Address, (TIPv4{192, 168, 137, 111})) << c.Name;
            EXPECT_EQ(PrefixLength(chosen.Mask), 24) << c.Name;
        }
    }
}

TEST(LinkPlan, NetworkOffOrAnUnknownSelectorLeavesTheSerialLineOnly)
{
    TSettingsTables w(DefaultIdentity(TDeviceFamily::dfW));
    WriteAsTheWizard(w, TDeviceFamily::dfW, TWork::wkRNDIS);
    // Clearing field 3 after the wizard's writes empties the plan, even though the selectors still
    // name RNDIS.
    Put(w, 21, 1, 3, 0);
    const auto off = SelectLinks(w, TDeviceFamily::dfW);
    EXPECT_FALSE(off.NetworkEnabled);
    EXPECT_TRUE(off.Links.empty());

    TSettingsTables mh(DefaultIdentity(TDeviceFamily::dfMH));
    // An MH selector that matches none of 0, 5 or 7 leaves no links, though field 3 keeps its
    // default.
    Put(mh, 21, 1, 1, 3);
    EXPECT_TRUE(SelectLinks(mh, TDeviceFamily::dfMH).Links.empty());
}

TEST(LinkPlan, AddressesAndMasksConvert)
{
    // ParseIPv4 accepts only four dot-separated decimal octets from 0 to 255. It rejects leading
    // zeros, signs, surrounding spaces, and missing or extra parts.
    EXPECT_EQ(ParseIPv4("192.168.137.1"), (TIPv4{192, 168, 137, 1}));
    EXPECT_EQ(ParseIPv4("0.0.0.0"), (TIPv4{0, 0, 0, 0}));
    EXPECT_EQ(ParseIPv4("255.255.255.255"), (TIPv4{255, 255, 255, 255}));
    for (const char* bad : {"192.168.137", "::1", "192.168.137.1.", "192.168.137.256", "192.168.137.01",
                            "192.168.1000.1", "192.168..1", " 192.168.137.1", "192.168.137.1 ", "+1.2.3.4", ""})
        EXPECT_FALSE(ParseIPv4(bad)) << '"' << bad << '"';
    EXPECT_EQ(IPv4Text({10, 0, 0, 7}), "10.0.0.7");
    EXPECT_EQ(PrefixLength({255, 255, 255, 0}), 24);
    EXPECT_EQ(PrefixLength({255, 255, 254, 0}), 23);
    EXPECT_EQ(PrefixLength({255, 255, 255, 255}), 32);
    EXPECT_EQ(PrefixLength({255, 0, 255, 0}), 8) << "a broken mask counts up to its first gap";
}

TEST_F(RegisterNetwork, FactoryTablesDescribeTheLinkTheRegisterStartsOn)
{
    TRegisterSettings settings;
    settings.Identity = DefaultIdentity(TDeviceFamily::dfMH);
    // With FactoryPort 0, the link's port is the one later passed to AdoptPort, 41000 here, and it
    // shows in the active link.
    settings.Network.FactoryAddress = {127, 0, 0, 1};
    settings.Network.FactoryPort = 0;
    TRegisterModel model(settings);
    EXPECT_EQ(ReadInteger(model, 21, 1, 1), 5) << "MH: Ethernet";
    EXPECT_EQ(ReadInteger(model, 16, 1, 1), 1) << "static";
    EXPECT_EQ(ReadAddress(model, 1), (TIPv4{127, 0, 0, 1}));
    model.AdoptPort(41000);
    EXPECT_EQ(model.ActiveLinks(),
              (std::vector<TActiveLink>{{TNetworkKind::nkEthernet, {127, 0, 0, 1}, {255, 255, 255, 0}, 41000}}));

    // A settings reset brings the factory link back, the adopted port included.
    ASSERT_EQ(model
                  .Execute(Request(TCommand::cmWriteTable,
                                   TPayloadWriter().Int(16).Int(1).Int(3).Byte(kktlink::ValueInteger).Int(10).Take()))
                  .Result,
              rcOk);
    ASSERT_EQ(model.Execute(Request(TCommand::cmResetSettings)).Result, rcOk);
    EXPECT_EQ(ReadAddress(model, 1), (TIPv4{127, 0, 0, 1}));
    EXPECT_EQ(ReadInteger(model, 21, 1, 4), 41000);
    Reboot(model);
    EXPECT_TRUE(model.ActiveLinks().empty()) << "nothing is up while the register restarts";
    // After RebootTimeMs the factory link is up again on the adopted port.
    FClock.Advance(settings.RebootTimeMs);
    EXPECT_EQ(model.ActiveLinks().front().Port, 41000);

    TRegisterSettings serialOnly;
    // With FactoryNetwork false the network field reads 0 and no link is up, even before any
    // reboot.
    serialOnly.Network.FactoryNetwork = false;
    TRegisterModel offline(serialOnly);
    EXPECT_EQ(ReadInteger(offline, 21, 1, 3), 0);
    EXPECT_TRUE(offline.ActiveLinks().empty());
}

TEST_F(RegisterNetwork, WifiJoinsThenGetsItsAddressOnTheClock)
{
    TRegisterSettings settings;
    // Timeline: the restart ends at 1000 ms and the join comes 3000 ms later, at 4000. The DHCP
    // address follows 2000 ms after the join, at 6000.
    settings.RebootTimeMs = 1000;
    settings.Network.WifiConnectMs = 3000;
    settings.Network.WifiAddressMs = 2000;
    settings.Network.WifiDhcpAddress = {10, 1, 2, 3};
    TRegisterModel model(settings);
    // Wi-Fi mode 2 with DHCP (AStatic false), so the address has to come from WifiDhcpAddress.
    WriteAsTheWizard(model.Tables(), TDeviceFamily::dfW, TWork::wkWifi, 2, false);
    EXPECT_EQ(ReadInteger(model, 21, 1, 5), kktlink::wsConnecting) << "not yet told to join";
    Reboot(model);

    // At 3999 ms Ethernet is already up, Wi-Fi is still connecting, and LinksPending reports the
    // unfinished link.
    FClock.Advance(1000 + 2999);
    EXPECT_EQ(ReadInteger(model, 21, 1, 5), kktlink::wsConnecting);
    EXPECT_EQ(ReadInteger(model, 16, 3, 2), 0);
    EXPECT_TRUE(model.LinksPending());
    EXPECT_EQ(ActiveKinds(model), (std::vector<TNetworkKind>{TNetworkKind::nkEthernet}));

    // At 4000 ms the register has joined, but the address still waits.
    FClock.Advance(1);
    EXPECT_EQ(ReadInteger(model, 21, 1, 5), kktlink::wsConnected);
    EXPECT_EQ(ReadInteger(model, 16, 3, 2), 0) << "joined, no address yet";
    FClock.Advance(1999);
    EXPECT_EQ(ReadInteger(model, 16, 3, 2), 0);
    // At 6000 ms the address arrives. Row 3 shows it, nothing is pending, and the client link has
    // a /24 mask and the table's port.
    FClock.Advance(1);
    EXPECT_EQ(ReadInteger(model, 16, 3, 2), kktlink::asObtained);
    EXPECT_EQ(ReadAddress(model, 3), (TIPv4{10, 1, 2, 3})) << "the DHCP address is shown in row 3";
    EXPECT_FALSE(model.LinksPending());
    const auto links = model.ActiveLinks();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[1], (TActiveLink{TNetworkKind::nkWifiClient, {10, 1, 2, 3}, {255, 255, 255, 0}, 7778}));

    // The row is the wizard's again once shown: a written address stays until the next start.
    ASSERT_EQ(model.Tables().Write(16, 3, 3, 172), rcOk);
    // After the address is shown, a write to row 3 reads back as written; the model does not
    // overwrite it again until the next start.
    EXPECT_EQ(ReadInteger(model, 16, 3, 3), 172);
}

TEST_F(RegisterNetwork, AStaticWifiAddressIsThereAsSoonAsTheRegisterHasJoined)
{
    TRegisterSettings settings;
    settings.RebootTimeMs = 500;
    settings.Network.WifiConnectMs = 700;
    TRegisterModel model(settings);
    WriteAsTheWizard(model.Tables(), TDeviceFamily::dfW, TWork::wkWifi, 1, true, {192, 168, 1, 50});
    Reboot(model);
    // The join comes at 500 + 700 = 1200 ms. A static address comes with the join rather than
    // after a further address delay.
    FClock.Advance(500 + 699);
    EXPECT_EQ(ReadInteger(model, 16, 3, 2), 0);
    FClock.Advance(1);
    EXPECT_EQ(ReadInteger(model, 21, 1, 5), kktlink::wsConnected);
    EXPECT_EQ(ReadInteger(model, 16, 3, 2), kktlink::asObtained);
    EXPECT_EQ(model.ActiveLinks().back().Address, (TIPv4{192, 168, 1, 50}));
}

// StateBefore differs by case: DHCP already shows as joined, while static shows as still
// connecting until its link is listened on.
struct TListenerCase {
    const char* Name;
    bool Static;
    std::int32_t StateBefore; // table 21 field 5 while the Wi-Fi link is not listened on yet
};

TEST_F(RegisterNetwork, WithListenersTheFieldsWaitForTheWifiLinksListener)
{
    const std::vector<TListenerCase> cases{
        {"by DHCP: joined, no address yet", false, kktlink::wsConnected},
        {"static: not joined yet", true, kktlink::wsConnecting},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRegisterSettings settings;
        settings.Network.WifiConnectMs = 300;
        settings.Network.WifiAddressMs = 200;
        settings.Network.WifiDhcpAddress = {10, 1, 2, 3};
        TRegisterModel model(settings);
        // After WaitForListeners, the state fields hold back until SetListening names a link. Its
        // first list holds the kinds listened on; its second holds the kinds that could not be.
        model.WaitForListeners();
        WriteAsTheWizard(model.Tables(), TDeviceFamily::dfW, TWork::wkWifi, 2, c.Static, {10, 1, 2, 3});
        Reboot(model);
        FClock.Advance(settings.RebootTimeMs);
        EXPECT_EQ(ReadInteger(model, 16, 1, 2), 0) << "Ethernet is up, but its listener is not there yet";
        EXPECT_EQ(ActiveKinds(model), (std::vector<TNetworkKind>{TNetworkKind::nkEthernet}));
        // Once Ethernet's listener is reported, row 1 shows its address as obtained.
        model.SetListening({TNetworkKind::nkEthernet}, {});
        EXPECT_EQ(ReadInteger(model, 16, 1, 2), kktlink::asObtained);

        // 500 ms covers the 300 ms join and the 200 ms address. The client link comes up on the
        // clock, but its fields still wait for the listener.
        FClock.Advance(500);
        ASSERT_EQ(ActiveKinds(model), (std::vector<TNetworkKind>{TNetworkKind::nkEthernet, TNetworkKind::nkWifiClient}))
            << "the client has its address on the clock";
        EXPECT_EQ(ReadInteger(model, 21, 1, 5), c.StateBefore);
        EXPECT_EQ(ReadInteger(model, 16, 3, 2), 0);

        model.SetListening({TNetworkKind::nkEthernet, TNetworkKind::nkWifiClient}, {});
        EXPECT_EQ(ReadInteger(model, 21, 1, 5), kktlink::wsConnected);
        EXPECT_EQ(ReadInteger(model, 16, 3, 2), kktlink::asObtained);
        EXPECT_EQ(ReadAddress(model, 3), (TIPv4{10, 1, 2, 3}));

        // A link that could not be listened on has joined all the same, without its address.
        model.SetListening({TNetworkKind::nkEthernet}, {TNetworkKind::nkWifiClient});
        EXPECT_EQ(ReadInteger(model, 21, 1, 5), kktlink::wsConnected);
        EXPECT_EQ(ReadInteger(model, 16, 3, 2), 0);

        Reboot(model);
        // After a restart, nothing is listened on until SetListening is called again, even once
        // the clock has run past the delays.
        FClock.Advance(settings.RebootTimeMs + 500);
        EXPECT_EQ(ReadInteger(model, 16, 3, 2), 0) << "a restart forgets the listeners";
        EXPECT_EQ(ReadInteger(model, 16, 1, 2), 0);
    }
}

// One fault case: the faults in force, the network and password the emulated access point has
// (nullopt if none), and the two fields expected once the clock has run long.
struct TWifiFaultCase {
    const char* Name;
    TFaultPlan Faults;
    std::optional<std::string> Network; // the access point in reach
    std::optional<std::string> Password;
    std::int32_t State;   // table 21 field 5 long after the start
    std::int32_t Address; // table 16 row 3 field 2
};

TEST_F(RegisterNetwork, WifiFaultsAndAccessPointsOutOfReachKeepTheClientOff)
{
    // Builds a TFaultPlan from a lambda that sets its fields, so each case turns on a single
    // fault.
    auto faults = [](auto ASet) {
        TFaultPlan plan;
        ASet(plan);
        return plan;
    };
    const std::vector<TWifiFaultCase> cases{
        {"no faults", {}, std::nullopt, std::nullopt, kktlink::wsConnected, kktlink::asObtained},
        {"no module", faults([](TFaultPlan& p) { p.NoWifiModule = true; }), std::nullopt, std::nullopt,
         kktlink::wsNoModule, 0},
        {"never connects", faults([](TFaultPlan& p) { p.WifiNeverConnects = true; }), std::nullopt, std::nullopt,
         kktlink::wsConnecting, 0},
        {"no address", faults([](TFaultPlan& p) { p.WifiNoAddress = true; }), std::nullopt, std::nullopt,
         kktlink::wsConnected, 0},
        {"the access point in reach", {}, "Касса", "secret", kktlink::wsConnected, kktlink::asObtained},
        {"another access point", {}, "Склад", std::nullopt, kktlink::wsConnecting, 0},
        {"a wrong password", {}, "Касса", "other", kktlink::wsConnecting, 0},
    };
    for (const auto& c : cases) {
        TFaultControl control(c.Faults);
        TRegisterSettings settings;
        settings.Network.WifiNetwork = c.Network;
        settings.Network.WifiPassword = c.Password;
        // The model takes the case's fault control, so faults apply from the start of each case.
        TRegisterModel model(settings, &control);
        WriteAsTheWizard(model.Tables(), TDeviceFamily::dfW, TWork::wkWifi, 1, false);
        Reboot(model);
        // 60000 ms after the reboot, beyond the delays the tests rely on, so each field shows its
        // final state.
        FClock.Advance(60000);
        EXPECT_EQ(ReadInteger(model, 21, 1, 5), c.State) << c.Name;
        EXPECT_EQ(ReadInteger(model, 16, 3, 2), c.Address) << c.Name;
        const auto kinds = ActiveKinds(model);
        // A Wi-Fi client is among the active links exactly when its address was obtained; joining
        // alone, as with the no address fault, is not enough.
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), TNetworkKind::nkWifiClient),
                  c.Address == kktlink::asObtained ? 1 : 0)
            << c.Name;
    }

    TRegisterSettings mh;
    mh.Identity = DefaultIdentity(TDeviceFamily::dfMH);
    TRegisterModel withoutModule(mh);
    // An MH register reports no module without any fault, reboot or clock advance.
    EXPECT_EQ(ReadInteger(withoutModule, 21, 1, 5), kktlink::wsNoModule) << "only a W register has a Wi-Fi module";
}

TEST_F(RegisterNetwork, EthernetByDhcpTakesTheNetworksAddressAtOnce)
{
    TRegisterSettings settings;
    settings.Identity = DefaultIdentity(TDeviceFamily::dfUnknown);
    settings.Network.DhcpAddress = {127, 0, 0, 9};
    TRegisterModel model(settings);
    WriteAsTheWizard(model.Tables(), TDeviceFamily::dfUnknown, TWork::wkEthernet, 0, false);
    Reboot(model);
    // A DHCP Ethernet address is there as soon as the restart ends, with no further delay. Row 1
    // shows it and field 2 reads obtained.
    FClock.Advance(settings.RebootTimeMs);
    EXPECT_EQ(model.ActiveLinks(),
              (std::vector<TActiveLink>{{TNetworkKind::nkEthernet, {127, 0, 0, 9}, {255, 255, 255, 0}, 7778}}));
    EXPECT_EQ(ReadAddress(model, 1), (TIPv4{127, 0, 0, 9}));
    EXPECT_EQ(ReadInteger(model, 16, 1, 2), kktlink::asObtained);
}

TEST_F(RegisterNetwork, AWifiAccessPointAnswersOnItsOwnAddress)
{
    TRegisterSettings settings;
    settings.Network.AccessPointAddress = {10, 42, 0, 1};
    TRegisterModel model(settings);
    // Mode 3 writes no table 16 row. The access point link takes AccessPointAddress from the
    // settings and the port from table 21.
    WriteAsTheWizard(model.Tables(), TDeviceFamily::dfW, TWork::wkWifi, 3);
    Reboot(model);
    FClock.Advance(settings.RebootTimeMs);
    const auto links = model.ActiveLinks();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[1].Kind, TNetworkKind::nkWifiAccessPoint);
    EXPECT_EQ(links[1].Address, (TIPv4{10, 42, 0, 1}));
    EXPECT_EQ(links[1].Port, 7778);
}

namespace {

// A control file written whole and renamed into place, as the README asks.
void WriteControl(const std::string& AFile, const std::string& AText)
{
    // The temporary stream is flushed and closed at the end of this statement, before the rename.
    // The rename then swaps the whole text into place in one step.
    std::ofstream(AFile + ".new") << AText;
    std::filesystem::rename(AFile + ".new", AFile);
}

} // namespace

// While the control file exists, its options replace the command line's plan rather than adding to
// it. A file that does not parse leaves the last good plan in place. Removing the file restores
// the command line's plan. Each accepted change moves Generation, and the callback hears each
// change once.
TEST(FaultControl, TheControlFileReplacesTheCommandLineWhileItExists)
{
    TTempFolder folder;
    const auto file = folder.Path() + "/control";
    TFaultPlan commandLine;
    commandLine.AnswerDelayMs = 40;
    std::vector<std::string> told;
    TFaultControl control(commandLine, file, [&told](std::string_view AWhat) { told.emplace_back(AWhat); });
    EXPECT_EQ(control.Current().AnswerDelayMs, 40u);
    const auto start = control.Generation();

    // Comment lines and leading spaces are skipped, and options spread over several lines are
    // joined. The number after the colon in --fail becomes the fault's Count.
    WriteControl(file, "# the register goes quiet\n  --mute --answer-speed 9600\n--fail GetECRStatus=116:2\n");
    EXPECT_TRUE(control.Current().Mute);
    EXPECT_EQ(control.Current().AnswerSpeed, 9600u);
    EXPECT_EQ(control.Current().AnswerDelayMs, 0u) << "replaced, not added to";
    ASSERT_EQ(control.Current().CommandFaults.size(), 1u);
    EXPECT_EQ(control.Current().CommandFaults[0].Count, 2u);
    EXPECT_NE(control.Generation(), start);

    const auto before = control.Generation();
    WriteControl(file, "--wifi-never-connects --no-wifi-module\n--wifi-no-address");
    EXPECT_FALSE(control.Current().Mute);
    EXPECT_TRUE(control.Current().WifiNeverConnects);
    EXPECT_TRUE(control.Current().NoWifiModule);
    EXPECT_TRUE(control.Current().WifiNoAddress);
    EXPECT_NE(control.Generation(), before);

    const auto good = control.Generation();
    // One unknown option rejects the whole text: the previous plan stays, and Generation does not
    // move.
    WriteControl(file, "--mute --no-such-option\n");
    EXPECT_TRUE(control.Current().WifiNeverConnects) << "a file that does not parse changes nothing";
    EXPECT_EQ(control.Generation(), good);

    std::filesystem::remove(file);
    EXPECT_EQ(control.Current().AnswerDelayMs, 40u) << "without the file, the command line's faults again";
    EXPECT_FALSE(control.Current().WifiNeverConnects);

    ASSERT_EQ(told.size(), 4u) << "each change told once";
    // A read message lists the accepted options joined by single spaces; a rejected file is told
    // only with the "ignored: " prefix.
    EXPECT_EQ(told[0], "read: --mute --answer-speed 9600 --fail GetECRStatus=116:2");
    EXPECT_EQ(told[1], "read: --wifi-never-connects --no-wifi-module --wifi-no-address");
    EXPECT_EQ(told[2].rfind("ignored: ", 0), 0u) << told[2];
    EXPECT_EQ(told[3], "removed");
}

TEST(FaultControl, ControlTextIsCheckedLikeTheCommandLine)
{
    EXPECT_EQ(ParseFaultText("").CommandFaults.size(), 0u);
    EXPECT_EQ(ParseFaultText("--delay 25 --drop-after 3").DropAfter, 3u);
    // Each of these throws std::invalid_argument: an answer speed that is not accepted, --fail
    // without "=", an unknown command name, an extra word after a flag, and an unknown option.
    for (const char* bad :
         {"--answer-speed 1234", "--fail WriteTable", "--fail Nothing=1", "--mute extra", "--baud 9600"})
        EXPECT_THROW(ParseFaultText(bad), std::invalid_argument) << bad;
}

TEST(FaultControl, NewFaultsStartTheirCountsAgain)
{
    TTempFolder folder;
    const auto file = folder.Path() + "/control";
    TFaultControl control({}, file);
    TRegisterModel model(TRegisterSettings{}, &control);
    TCommandProcessor processor(model, control, nullptr);
    // Returns nullopt when the processor sends no answer, as when muted. Otherwise it decodes the
    // answer frame and returns its result code.
    auto result = [&] {
        auto reply = processor.Process(Request(TCommand::cmGetECRStatus));
        if (reply.Action != TReply::TAction::raAnswer)
            return std::optional<std::int32_t>();
        kktlink::TFrameDecoder decoder;
        decoder.Feed(reply.Bytes.data(), reply.Bytes.size());
        return std::optional<std::int32_t>(decoder.Next()->Result());
    };

    EXPECT_EQ(result(), 0);
    // Count 1 fails one request with 121; the next request answers 0.
    WriteControl(file, "--fail GetECRStatus=121:1");
    EXPECT_EQ(result(), 121);
    EXPECT_EQ(result(), 0);
    WriteControl(file, "--fail GetECRStatus=120:1 ");
    // The new text gives a fresh count, so one more request fails, this time with 120.
    EXPECT_EQ(result(), 120) << "a changed file counts from the start";
    WriteControl(file, "--mute");
    EXPECT_EQ(result(), std::nullopt);
    std::filesystem::remove(file);
    // With the file removed, the empty command line's plan applies again and requests succeed.
    EXPECT_EQ(result(), 0);
}
