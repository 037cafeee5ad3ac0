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

enum class TWork { NCM, RNDIS, Ethernet, Wifi };

// The wizard's row of table 16 for a family and an interface.
int InterfaceRow(TDeviceFamily AFamily, TWork AWork)
{
    if (AFamily != TDeviceFamily::W)
        return 1;
    switch (AWork) {
    case TWork::NCM:
    case TWork::RNDIS: return 2;
    case TWork::Ethernet: return 1;
    case TWork::Wifi: break;
    }
    return 3;
}

void Put(TSettingsTables& ATables, int ATable, int ARow, int AField, TFieldValue AValue)
{
    ASSERT_EQ(ATables.Write(ATable, ARow, AField, AValue), rcOk) << ATable << "." << ARow << "." << AField;
}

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
    if (!(AWork == TWork::Wifi && AWifiMode == 3)) {
        Put(ATables, 16, row, 1, AStatic ? 1 : 0);
        Put(ATables, 16, row, 19, 1);
        Put(ATables, 16, row, 24, 1080);
        if (AStatic) {
            PutAddress(ATables, row, 3, AAddress);
            PutAddress(ATables, row, 11, {255, 255, 255, 0});
        }
        if (AWork != TWork::Ethernet)
            PutAddress(ATables, row, 7, {192, 168, 137, 1});
    }
    Put(ATables, 21, 1, 3, 1);
    Put(ATables, 21, 1, 4, 7778);
    switch (AFamily) {
    case TDeviceFamily::NXP:
        Put(ATables, 21, 1, 1, 0);
        Put(ATables, 21, 1, 2, 1);
        Put(ATables, 21, 1, 6, 0);
        Put(ATables, 21, 1, 9, AWork == TWork::RNDIS ? 1 : 0);
        break;
    case TDeviceFamily::MH:
        if (AWork != TWork::Wifi)
            Put(ATables, 21, 1, 1, AWork == TWork::NCM ? 0 : AWork == TWork::RNDIS ? 7 : 5);
        break;
    case TDeviceFamily::W:
        if (AWork == TWork::NCM || AWork == TWork::RNDIS)
            Put(ATables, 21, 1, 9, AWork == TWork::NCM ? 1 : 2);
        if (AWork == TWork::Wifi) {
            Put(ATables, 21, 1, 6, AWifiMode);
            Put(ATables, 21, 1, 7, std::string("Касса"));
            Put(ATables, 21, 1, 8, std::string("secret"));
        }
        break;
    case TDeviceFamily::Unknown: break;
    }
}

struct TPlanCase {
    const char* Name;
    TDeviceFamily Family;
    TWork Work;
    int WifiMode;
    std::vector<std::pair<TNetworkKind, int>> Links; // kind and row
};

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
    RegisterNetwork() { platform::SetClock(&FClock); }
    ~RegisterNetwork() override { platform::SetClock(nullptr); }
    platform::TManualClock FClock{100000};
};

kktlink::TFrame Request(TCommand ACommand, kktlink::TBytes APayload = {})
{
    return kktlink::MakeRequest(1, ACommand, 30, std::move(APayload));
}

std::int32_t ReadInteger(TRegisterModel& AModel, int ATable, int ARow, int AField)
{
    const auto outcome = AModel.Execute(Request(TCommand::ReadTable, TPayloadWriter().Int(ATable).Int(ARow).Int(AField).Take()));
    EXPECT_EQ(outcome.Result, rcOk);
    TPayloadReader reader(outcome.Payload);
    reader.Byte();
    return reader.Int();
}

TIPv4 ReadAddress(TRegisterModel& AModel, int ARow)
{
    TIPv4 address{};
    for (int i = 0; i < 4; ++i)
        address[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(ReadInteger(AModel, 16, ARow, 3 + i));
    return address;
}

void Reboot(TRegisterModel& AModel)
{
    ASSERT_TRUE(AModel.Execute(Request(TCommand::RebootKKT)).Reboot);
}

std::vector<TNetworkKind> ActiveKinds(TRegisterModel& AModel)
{
    std::vector<TNetworkKind> kinds;
    for (const auto& link : AModel.ActiveLinks())
        kinds.push_back(link.Kind);
    return kinds;
}

} // namespace

TEST(LinkPlan, EachFamilyReadsTheFieldsTheWizardWrites)
{
    using K = TNetworkKind;
    const std::vector<TPlanCase> cases{
        {"nxp rndis", TDeviceFamily::NXP, TWork::RNDIS, 0, {{K::RNDIS, 1}}},
        {"nxp ethernet", TDeviceFamily::NXP, TWork::Ethernet, 0, {{K::Ethernet, 1}}},
        {"mh ncm", TDeviceFamily::MH, TWork::NCM, 0, {{K::NCM, 1}}},
        {"mh rndis", TDeviceFamily::MH, TWork::RNDIS, 0, {{K::RNDIS, 1}}},
        {"mh ethernet", TDeviceFamily::MH, TWork::Ethernet, 0, {{K::Ethernet, 1}}},
        {"w ncm", TDeviceFamily::W, TWork::NCM, 0, {{K::Ethernet, 1}, {K::NCM, 2}}},
        {"w rndis", TDeviceFamily::W, TWork::RNDIS, 0, {{K::Ethernet, 1}, {K::RNDIS, 2}}},
        {"w ethernet", TDeviceFamily::W, TWork::Ethernet, 0, {{K::Ethernet, 1}}},
        {"w wi-fi power saving", TDeviceFamily::W, TWork::Wifi, 1, {{K::Ethernet, 1}, {K::WifiClient, 3}}},
        {"w wi-fi", TDeviceFamily::W, TWork::Wifi, 2, {{K::Ethernet, 1}, {K::WifiClient, 3}}},
        {"w wi-fi access point", TDeviceFamily::W, TWork::Wifi, 3, {{K::Ethernet, 1}, {K::WifiAccessPoint, 3}}},
        {"unknown", TDeviceFamily::Unknown, TWork::Ethernet, 0, {{K::Ethernet, 1}}},
    };
    for (const auto& c : cases) {
        TSettingsTables tables(DefaultIdentity(c.Family));
        WriteAsTheWizard(tables, c.Family, c.Work, c.WifiMode);
        const auto plan = SelectLinks(tables, c.Family);
        EXPECT_TRUE(plan.NetworkEnabled) << c.Name;
        EXPECT_EQ(KindsAndRows(plan), c.Links) << c.Name;
        const auto& chosen = plan.Links.back();
        EXPECT_EQ(chosen.Port, 7778) << c.Name;
        if (chosen.Kind != K::WifiAccessPoint && !(c.Family == TDeviceFamily::W && c.Work == TWork::Ethernet)) {
            EXPECT_EQ(chosen.Address, (TIPv4{192, 168, 137, 111})) << c.Name;
            EXPECT_EQ(PrefixLength(chosen.Mask), 24) << c.Name;
        }
    }
}

TEST(LinkPlan, NetworkOffOrAnUnknownSelectorLeavesTheSerialLineOnly)
{
    TSettingsTables w(DefaultIdentity(TDeviceFamily::W));
    WriteAsTheWizard(w, TDeviceFamily::W, TWork::RNDIS);
    Put(w, 21, 1, 3, 0);
    const auto off = SelectLinks(w, TDeviceFamily::W);
    EXPECT_FALSE(off.NetworkEnabled);
    EXPECT_TRUE(off.Links.empty());

    TSettingsTables mh(DefaultIdentity(TDeviceFamily::MH));
    Put(mh, 21, 1, 1, 3);
    EXPECT_TRUE(SelectLinks(mh, TDeviceFamily::MH).Links.empty());
}

TEST(LinkPlan, AddressesAndMasksConvert)
{
    EXPECT_EQ(ParseIPv4("192.168.137.1"), (TIPv4{192, 168, 137, 1}));
    EXPECT_FALSE(ParseIPv4("192.168.137"));
    EXPECT_FALSE(ParseIPv4("::1"));
    EXPECT_EQ(IPv4Text({10, 0, 0, 7}), "10.0.0.7");
    EXPECT_EQ(PrefixLength({255, 255, 255, 0}), 24);
    EXPECT_EQ(PrefixLength({255, 255, 254, 0}), 23);
    EXPECT_EQ(PrefixLength({255, 255, 255, 255}), 32);
    EXPECT_EQ(PrefixLength({255, 0, 255, 0}), 8) << "a broken mask counts up to its first gap";
}

TEST_F(RegisterNetwork, FactoryTablesDescribeTheLinkTheRegisterStartsOn)
{
    TRegisterSettings settings;
    settings.Identity = DefaultIdentity(TDeviceFamily::MH);
    settings.Network.FactoryAddress = {127, 0, 0, 1};
    settings.Network.FactoryPort = 0;
    TRegisterModel model(settings);
    EXPECT_EQ(ReadInteger(model, 21, 1, 1), 5) << "MH: Ethernet";
    EXPECT_EQ(ReadInteger(model, 16, 1, 1), 1) << "static";
    EXPECT_EQ(ReadAddress(model, 1), (TIPv4{127, 0, 0, 1}));
    model.AdoptPort(41000);
    EXPECT_EQ(model.ActiveLinks(), (std::vector<TActiveLink>{{TNetworkKind::Ethernet, {127, 0, 0, 1}, {255, 255, 255, 0}, 41000}}));

    // A settings reset brings the factory link back, the adopted port included.
    ASSERT_EQ(model.Execute(Request(TCommand::WriteTable,
                                    TPayloadWriter().Int(16).Int(1).Int(3).Byte(kktlink::ValueInteger).Int(10).Take()))
                  .Result,
              rcOk);
    ASSERT_EQ(model.Execute(Request(TCommand::ResetSettings)).Result, rcOk);
    EXPECT_EQ(ReadAddress(model, 1), (TIPv4{127, 0, 0, 1}));
    EXPECT_EQ(ReadInteger(model, 21, 1, 4), 41000);
    Reboot(model);
    EXPECT_TRUE(model.ActiveLinks().empty()) << "nothing is up while the register restarts";
    FClock.Advance(settings.RebootTimeMs);
    EXPECT_EQ(model.ActiveLinks().front().Port, 41000);

    TRegisterSettings serialOnly;
    serialOnly.Network.FactoryNetwork = false;
    TRegisterModel offline(serialOnly);
    EXPECT_EQ(ReadInteger(offline, 21, 1, 3), 0);
    EXPECT_TRUE(offline.ActiveLinks().empty());
}

TEST_F(RegisterNetwork, WifiJoinsThenGetsItsAddressOnTheClock)
{
    TRegisterSettings settings;
    settings.RebootTimeMs = 1000;
    settings.Network.WifiConnectMs = 3000;
    settings.Network.WifiAddressMs = 2000;
    settings.Network.WifiDhcpAddress = {10, 1, 2, 3};
    TRegisterModel model(settings);
    WriteAsTheWizard(model.Tables(), TDeviceFamily::W, TWork::Wifi, 2, false);
    EXPECT_EQ(ReadInteger(model, 21, 1, 5), WifiConnecting) << "not yet told to join";
    Reboot(model);

    FClock.Advance(1000 + 2999);
    EXPECT_EQ(ReadInteger(model, 21, 1, 5), WifiConnecting);
    EXPECT_EQ(ReadInteger(model, 16, 3, 2), 0);
    EXPECT_TRUE(model.LinksPending());
    EXPECT_EQ(ActiveKinds(model), (std::vector<TNetworkKind>{TNetworkKind::Ethernet}));

    FClock.Advance(1);
    EXPECT_EQ(ReadInteger(model, 21, 1, 5), WifiConnected);
    EXPECT_EQ(ReadInteger(model, 16, 3, 2), 0) << "joined, no address yet";
    FClock.Advance(1999);
    EXPECT_EQ(ReadInteger(model, 16, 3, 2), 0);
    FClock.Advance(1);
    EXPECT_EQ(ReadInteger(model, 16, 3, 2), AddressObtained);
    EXPECT_EQ(ReadAddress(model, 3), (TIPv4{10, 1, 2, 3})) << "the DHCP address is shown in row 3";
    EXPECT_FALSE(model.LinksPending());
    const auto links = model.ActiveLinks();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[1], (TActiveLink{TNetworkKind::WifiClient, {10, 1, 2, 3}, {255, 255, 255, 0}, 7778}));

    // The row is the wizard's again once shown: a written address stays until the next start.
    ASSERT_EQ(model.Tables().Write(16, 3, 3, 172), rcOk);
    EXPECT_EQ(ReadInteger(model, 16, 3, 3), 172);
}

TEST_F(RegisterNetwork, AStaticWifiAddressIsThereAsSoonAsTheRegisterHasJoined)
{
    TRegisterSettings settings;
    settings.RebootTimeMs = 500;
    settings.Network.WifiConnectMs = 700;
    TRegisterModel model(settings);
    WriteAsTheWizard(model.Tables(), TDeviceFamily::W, TWork::Wifi, 1, true, {192, 168, 1, 50});
    Reboot(model);
    FClock.Advance(500 + 699);
    EXPECT_EQ(ReadInteger(model, 16, 3, 2), 0);
    FClock.Advance(1);
    EXPECT_EQ(ReadInteger(model, 21, 1, 5), WifiConnected);
    EXPECT_EQ(ReadInteger(model, 16, 3, 2), AddressObtained);
    EXPECT_EQ(model.ActiveLinks().back().Address, (TIPv4{192, 168, 1, 50}));
}

struct TWifiFaultCase {
    const char* Name;
    TFaultPlan Faults;
    std::optional<std::string> Network;  // the access point in reach
    std::optional<std::string> Password;
    std::int32_t State;  // table 21 field 5 long after the start
    std::int32_t Address; // table 16 row 3 field 2
};

TEST_F(RegisterNetwork, WifiFaultsAndAccessPointsOutOfReachKeepTheClientOff)
{
    auto faults = [](auto ASet) {
        TFaultPlan plan;
        ASet(plan);
        return plan;
    };
    const std::vector<TWifiFaultCase> cases{
        {"no faults", {}, std::nullopt, std::nullopt, WifiConnected, AddressObtained},
        {"no module", faults([](TFaultPlan& p) { p.NoWifiModule = true; }), std::nullopt, std::nullopt, WifiNoModule, 0},
        {"never connects", faults([](TFaultPlan& p) { p.WifiNeverConnects = true; }), std::nullopt, std::nullopt,
         WifiConnecting, 0},
        {"no address", faults([](TFaultPlan& p) { p.WifiNoAddress = true; }), std::nullopt, std::nullopt, WifiConnected, 0},
        {"the access point in reach", {}, "Касса", "secret", WifiConnected, AddressObtained},
        {"another access point", {}, "Склад", std::nullopt, WifiConnecting, 0},
        {"a wrong password", {}, "Касса", "other", WifiConnecting, 0},
    };
    for (const auto& c : cases) {
        TFaultControl control(c.Faults);
        TRegisterSettings settings;
        settings.Network.WifiNetwork = c.Network;
        settings.Network.WifiPassword = c.Password;
        TRegisterModel model(settings, &control);
        WriteAsTheWizard(model.Tables(), TDeviceFamily::W, TWork::Wifi, 1, false);
        Reboot(model);
        FClock.Advance(60000);
        EXPECT_EQ(ReadInteger(model, 21, 1, 5), c.State) << c.Name;
        EXPECT_EQ(ReadInteger(model, 16, 3, 2), c.Address) << c.Name;
        const auto kinds = ActiveKinds(model);
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), TNetworkKind::WifiClient), c.Address == AddressObtained ? 1 : 0)
            << c.Name;
    }

    TRegisterSettings mh;
    mh.Identity = DefaultIdentity(TDeviceFamily::MH);
    TRegisterModel withoutModule(mh);
    EXPECT_EQ(ReadInteger(withoutModule, 21, 1, 5), WifiNoModule) << "only a W register has a Wi-Fi module";
}

TEST_F(RegisterNetwork, EthernetByDhcpTakesTheNetworksAddressAtOnce)
{
    TRegisterSettings settings;
    settings.Identity = DefaultIdentity(TDeviceFamily::Unknown);
    settings.Network.DhcpAddress = {127, 0, 0, 9};
    TRegisterModel model(settings);
    WriteAsTheWizard(model.Tables(), TDeviceFamily::Unknown, TWork::Ethernet, 0, false);
    Reboot(model);
    FClock.Advance(settings.RebootTimeMs);
    EXPECT_EQ(model.ActiveLinks(), (std::vector<TActiveLink>{{TNetworkKind::Ethernet, {127, 0, 0, 9}, {255, 255, 255, 0}, 7778}}));
    EXPECT_EQ(ReadAddress(model, 1), (TIPv4{127, 0, 0, 9}));
    EXPECT_EQ(ReadInteger(model, 16, 1, 2), AddressObtained);
}

TEST_F(RegisterNetwork, AWifiAccessPointAnswersOnItsOwnAddress)
{
    TRegisterSettings settings;
    settings.Network.AccessPointAddress = {10, 42, 0, 1};
    TRegisterModel model(settings);
    WriteAsTheWizard(model.Tables(), TDeviceFamily::W, TWork::Wifi, 3);
    Reboot(model);
    FClock.Advance(settings.RebootTimeMs);
    const auto links = model.ActiveLinks();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[1].Kind, TNetworkKind::WifiAccessPoint);
    EXPECT_EQ(links[1].Address, (TIPv4{10, 42, 0, 1}));
    EXPECT_EQ(links[1].Port, 7778);
}

namespace {

// A control file written whole and renamed into place, as the README asks.
void WriteControl(const std::string& AFile, const std::string& AText)
{
    std::ofstream(AFile + ".new") << AText;
    std::filesystem::rename(AFile + ".new", AFile);
}

} // namespace

TEST(FaultControl, TheControlFileReplacesTheCommandLineWhileItExists)
{
    TTempFolder folder;
    const auto file = folder.Path() + "/control";
    TFaultPlan commandLine;
    commandLine.AnswerDelayMs = 40;
    TFaultControl control(commandLine, file);
    EXPECT_EQ(control.Current().AnswerDelayMs, 40u);
    const auto start = control.Generation();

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
    WriteControl(file, "--mute --no-such-option\n");
    EXPECT_TRUE(control.Current().WifiNeverConnects) << "a file that does not parse changes nothing";
    EXPECT_EQ(control.Generation(), good);

    std::filesystem::remove(file);
    EXPECT_EQ(control.Current().AnswerDelayMs, 40u) << "without the file, the command line's faults again";
    EXPECT_FALSE(control.Current().WifiNeverConnects);
}

TEST(FaultControl, ControlTextIsCheckedLikeTheCommandLine)
{
    EXPECT_EQ(ParseFaultText("").CommandFaults.size(), 0u);
    EXPECT_EQ(ParseFaultText("--delay 25 --drop-after 3").DropAfter, 3u);
    for (const char* bad : {"--answer-speed 1234", "--fail WriteTable", "--fail Nothing=1", "--mute extra", "--baud 9600"})
        EXPECT_THROW(ParseFaultText(bad), std::invalid_argument) << bad;
}

TEST(FaultControl, NewFaultsStartTheirCountsAgain)
{
    TTempFolder folder;
    const auto file = folder.Path() + "/control";
    TFaultControl control({}, file);
    TRegisterModel model(TRegisterSettings{}, &control);
    TCommandProcessor processor(model, control, nullptr);
    auto result = [&] {
        auto reply = processor.Process(Request(TCommand::GetECRStatus));
        if (reply.Action != TReply::Answer)
            return std::optional<std::int32_t>();
        kktlink::TFrameDecoder decoder;
        decoder.Feed(reply.Bytes.data(), reply.Bytes.size());
        return std::optional<std::int32_t>(decoder.Next()->Result());
    };

    EXPECT_EQ(result(), 0);
    WriteControl(file, "--fail GetECRStatus=121:1");
    EXPECT_EQ(result(), 121);
    EXPECT_EQ(result(), 0);
    WriteControl(file, "--fail GetECRStatus=120:1 ");
    EXPECT_EQ(result(), 120) << "a changed file counts from the start";
    WriteControl(file, "--mute");
    EXPECT_EQ(result(), std::nullopt);
    std::filesystem::remove(file);
    EXPECT_EQ(result(), 0);
}
