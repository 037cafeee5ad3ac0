// The wizard's routines over the shared driver against kkt-emulator run as a process: exactly
// which fields each family and work type gets, in which order, and how failures surface.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EmulatorProcess.h"
#include "core/OrvaneError.h"
#include "driver/KassorDriverConfig.h"
#include "driver/KassorEmulatorBackend.h"
#include "engine/untDriver.h"

namespace {

using TFieldValues = std::vector<std::pair<int, std::string>>;

// Runs one emulator process per Start. TearDown frees the shared driver so the next test begins
// with none assigned.
class DriverRoutines : public ::testing::Test {
protected:
    void TearDown() override { FreeDriver(); }

    // An emulator of AFamily and the shared driver pointed at it; the controller holds the
    // register's identity read through the driver, as the search page leaves it.
    void Start(const std::vector<std::string>& AArguments)
    {
        // Frees any earlier driver first, because some tests call Start once per family or case.
        FreeDriver();
        FEmulator = std::make_unique<TEmulatorProcess>(AArguments);
        const auto Port = FEmulator->Port();
        // The factory captures the emulator's port; ConnectionType 6, loopback and that port send
        // the driver to this process with a 3000 ms timeout.
        CreateDriver([Port] {
            auto D = std::make_unique<TKassor>(std::make_unique<TKassorEmulatorBackend>(TKassorDriverConfig{}));
            D->SetConnectionType(6);
            D->SetIPAddress("127.0.0.1");
            D->SetTCPPort(Port);
            D->SetTimeout(3000);
            return D;
        });
        // Reads the identity as the search page does, so routines see SerialNumber and UIN set.
        // FSeen then keeps these start-up lines out of NewWrites.
        CheckDriverResult(Driver(), Driver().ReadSerialNumber());
        Controller().DeviceParams.SerialNumber = Driver().SerialNumber();
        Controller().DeviceParams.UIN =
            ReadTableString(Driver(), kktlink::stIdentity, kktlink::IdentityRow, kktlink::ifUIN);
        FSeen = FEmulator->Journal().size();
    }

    // The journal's lines since the last call, without the numbering, type queries and reads.
    std::vector<std::string> NewWrites()
    {
        const auto Journal = FEmulator->Journal();
        std::vector<std::string> Result;
        for (auto I = FSeen; I < Journal.size(); ++I) {
            // Cuts everything up to the first space, the journal's numbering. GetFieldStruct and
            // ReadTable lines are dropped, so only writes and other commands are compared.
            const auto Line = Journal[I].substr(Journal[I].find(' ') + 1);
            if (Line.rfind("GetFieldStruct", 0) != 0 && Line.rfind("ReadTable", 0) != 0)
                Result.push_back(Line);
        }
        // Moves the mark so each call returns only lines after the previous call.
        FSeen = Journal.size();
        return Result;
    }

    std::unique_ptr<TEmulatorProcess> FEmulator;
    std::size_t FSeen = 0;
};

// Builds the emulator's journal line for each successful write, in order. Example: table 21, row
// 1, field 3, value 1 gives "WriteTable table=21 row=1 field=3 value=1 result=0".
std::vector<std::string> Lines(int ATable, int ARow, const TFieldValues& AValues)
{
    std::vector<std::string> Result;
    for (const auto& [Field, Value] : AValues)
        Result.push_back("WriteTable table=" + std::to_string(ATable) + " row=" + std::to_string(ARow) +
                         " field=" + std::to_string(Field) + " value=" + Value + " result=0");
    return Result;
}

std::vector<std::string> operator+(std::vector<std::string> A, const std::vector<std::string>& B)
{
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

// Four address fields from AFirst.
TFieldValues Octets(int AFirst, const std::vector<int>& AOctets)
{
    // Field numbers rise from AFirst, so Octets(3, IP) puts 10, 1, 2, 3 into fields 3 to 6.
    TFieldValues Result;
    for (std::size_t I = 0; I < AOctets.size(); ++I)
        Result.emplace_back(AFirst + static_cast<int>(I), std::to_string(AOctets[I]));
    return Result;
}

TFieldValues operator+(TFieldValues A, const TFieldValues& B)
{
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

const std::vector<int> IP{10, 1, 2, 3};
const std::vector<int> Mask{255, 255, 255, 0};
const std::vector<int> Gateway{10, 1, 2, 254};

// One work-type setup and the table 16 writes it must produce in order. Static and Socks go into
// every interface record; WiFiMode goes into the controller.
struct TWorkCase {
    const char* Name;
    TWorkType Work;
    bool Static;
    bool Socks;
    int WiFiMode;
    TFieldValues NetworkFields; // table 16, in order
};

// Head and DhcpHead differ only in field 1's value, and each case picks the one its expected
// writes start with. SocksOn writes field 19 again, then the gateway into fields 20 to 23.
const TFieldValues Head{{1, "1"}, {19, "1"}, {24, "1080"}};
const TFieldValues DhcpHead{{1, "0"}, {19, "1"}, {24, "1080"}};
const TFieldValues SocksOn = TFieldValues{{19, "1"}} + Octets(20, Gateway);
const TFieldValues SocksOff{{19, "0"}};

// NCM and RNDIS expect the full address set though the test makes their records non-static.
// Ethernet static writes no gateway, and the Wi-Fi access point expects no table 16 write at all.
const std::vector<TWorkCase> WorkCases{
    {"NCM", wtNCM, false, true, 0, Head + Octets(3, IP) + Octets(11, Mask) + Octets(7, Gateway) + SocksOn},
    {"RNDIS", wtRNDIS, false, true, 0, Head + Octets(3, IP) + Octets(11, Mask) + Octets(7, Gateway) + SocksOn},
    {"Ethernet static", wtEthernet, true, false, 0, Head + Octets(3, IP) + Octets(11, Mask) + SocksOff},
    {"Ethernet DHCP with proxy", wtEthernet, false, true, 0, DhcpHead + SocksOn},
    {"Wi-Fi client DHCP", wtWifi, false, false, 1, DhcpHead + Octets(7, Gateway) + SocksOff},
    {"Wi-Fi client static", wtWifi, true, true, 2,
     Head + Octets(3, IP) + Octets(11, Mask) + Octets(7, Gateway) + SocksOn},
    {"Wi-Fi access point", wtWifi, true, true, 3, {}},
};

// What each family gets in table 21 after fields 3 and 4, by work type.
std::vector<std::string> FamilyTail(const std::string& AFamily, const TWorkCase& ACase)
{
    auto Comm = [](const TFieldValues& AValues) { return Lines(21, 1, AValues); };
    // nxp always gets fields 1, 2, 6 and 9, with field 9 set to 1 only for RNDIS.
    if (AFamily == "nxp")
        return Comm({{1, "0"}, {2, "1"}, {6, "0"}, {9, ACase.Work == wtRNDIS ? "1" : "0"}});
    // mh and w each write one field per listed work type and nothing for the others.
    if (AFamily == "mh") {
        switch (ACase.Work) {
        case wtNCM:
            return Comm({{1, "0"}});
        case wtRNDIS:
            return Comm({{1, "7"}});
        case wtEthernet:
            return Comm({{1, "5"}});
        default:
            return {};
        }
    }
    if (AFamily == "w") {
        switch (ACase.Work) {
        case wtNCM:
            return Comm({{9, "1"}});
        case wtRNDIS:
            return Comm({{9, "2"}});
        case wtWifi:
            // Name and password are expected wrapped in double quotes, with the semicolon in the
            // password kept as is.
            return Comm({{6, std::to_string(ACase.WiFiMode)}, {7, "\"Точка 1\""}, {8, "\"pa;ss\""}});
        default:
            return {};
        }
    }
    // Any other family gets nothing past fields 3 and 4.
    return {};
}

int WRow(TWorkType AWork)
{
    // Row of table 16 for the w family: 3 for Wi-Fi, 1 for Ethernet, 2 otherwise. Other families
    // always use row 1.
    return AWork == wtWifi ? 3 : AWork == wtEthernet ? 1 : 2;
}

} // namespace

TEST_F(DriverRoutines, EachFamilyAndWorkTypeGetsExactlyItsFieldsInOrder)
{
    // One emulator per family; every work case runs against it in turn, and NewWrites separates
    // each case's lines.
    for (const std::string Family : {"nxp", "mh", "w", "unknown"}) {
        Start({"--family", Family});
        for (const auto& Case : WorkCases) {
            auto& C = Controller();
            C.WorkType = Case.Work;
            C.WiFiMode = Case.WiFiMode;
            TInterfaceParams P;
            P.isStatic = Case.Static;
            P.SocksEnabled = Case.Socks;
            P.IP = MakeIPAddress(10, 1, 2, 3);
            P.Mask = MakeIPAddress(255, 255, 255, 0);
            P.Gateway = MakeIPAddress(10, 1, 2, 254);
            P.PointName = "Точка 1";
            P.PointPassword = "pa;ss";
            C.NCMParams = C.RNDISParams = C.EthernetParams = C.WifiParams = P;
            // The wizard passes no other field to the register's fixed-address interfaces.
            C.NCMParams.isStatic = C.RNDISParams.isStatic = false;

            ASSERT_NO_THROW(WriteInterfaceParams(Driver(), Controller())) << Family << ": " << Case.Name;
            const int Row = Family == "w" ? WRow(Case.Work) : 1;
            // Expected order: the table 16 network fields, then table 21 fields 3 and 4, then the
            // family's tail.
            const auto Expected =
                Lines(16, Row, Case.NetworkFields) + Lines(21, 1, {{3, "1"}, {4, "7778"}}) + FamilyTail(Family, Case);
            EXPECT_EQ(NewWrites(), Expected) << Family << ": " << Case.Name;
        }
    }
}

// Writes a static Wi-Fi record, clears it, then reads it back. The static flag and addresses come
// back but the point name does not, and the Ethernet record keeps its local value.
TEST_F(DriverRoutines, ReadingTheInterfaceReplacesTheWorkTypesRecord)
{
    Start({"--family", "w"});
    auto& C = Controller();
    C.WorkType = wtWifi;
    C.WiFiMode = 1;
    C.WifiParams = TInterfaceParams{
        true,   true,    MakeIPAddress(10, 9, 8, 7), MakeIPAddress(255, 255, 0, 0), MakeIPAddress(10, 9, 0, 1),
        "Сеть", "секрет"};
    WriteInterfaceParams(Driver(), Controller());
    C.WifiParams = {};
    C.EthernetParams.IP = MakeIPAddress(1, 2, 3, 4);
    ReadInterfaceParams(Driver(), Controller());
    EXPECT_TRUE(C.WifiParams.isStatic);
    EXPECT_EQ(IPAddressToStr(C.WifiParams.IP), "10.9.8.7");
    EXPECT_EQ(IPAddressToStr(C.WifiParams.Mask), "255.255.0.0");
    EXPECT_EQ(IPAddressToStr(C.WifiParams.Gateway), "10.9.0.1");
    EXPECT_TRUE(C.WifiParams.PointName.empty());
    EXPECT_EQ(IPAddressToStr(C.EthernetParams.IP), "1.2.3.4") << "only the current work type's record changes";
}

TEST_F(DriverRoutines, TheFirstFailingWriteEndsTheSequenceWithTheDriversMessage)
{
    struct TCase {
        const char* Name;
        std::vector<std::string> Arguments;
        const char* Message;
        std::size_t WritesDone;
    };
    const std::vector<TCase> Cases{
        {"refused", {"--fail", "WriteTable=120"}, "Ошибка 120, Ошибка памяти настроек, требуется сброс настроек", 0},
        // Two commands of the start-up, then three fields (a type query and a write each).
        {"link dropped", {"--drop-after", "8"}, "Ошибка -2, Нет связи: соединение разорвано", 3},
    };
    // Each case adds the w family and writes an Ethernet setup. Done counts the successful write
    // lines, showing where the sequence stopped.
    for (const auto& Case : Cases) {
        auto Arguments = Case.Arguments;
        Arguments.insert(Arguments.end(), {"--family", "w"});
        Start(Arguments);
        Controller().WorkType = wtEthernet;
        try {
            WriteInterfaceParams(Driver(), Controller());
            ADD_FAILURE() << Case.Name << ": no failure";
        } catch (const EOrvaneError& E) {
            EXPECT_STREQ(E.what(), Case.Message) << Case.Name;
        }
        std::size_t Done = 0;
        for (const auto& Line : NewWrites())
            if (Line.find("result=0") != std::string::npos)
                ++Done;
        EXPECT_EQ(Done, Case.WritesDone) << Case.Name;
    }
}

// Table 16 resolves to itself with no driver call, while 19 goes through model parameter 73 and
// gives 26. After 1 is written to table 19 row 1 field 1, tables 18 and 24 resolve to 25 and 27.
TEST_F(DriverRoutines, ModelTablesAreResolvedThroughModelParameters)
{
    Start({"--family", "w"});
    EXPECT_EQ(ResolveTableNumber(Driver(), 16), 16);
    EXPECT_TRUE(NewWrites().empty()) << "an ordinary table costs no driver call";
    EXPECT_EQ(ResolveTableNumber(Driver(), 19), 26);
    EXPECT_EQ(NewWrites(), std::vector<std::string>{"ReadModelParam param=73 result=0"});
    WriteTableValue(Driver(), 19, 1, 1, 1);
    EXPECT_EQ(ResolveTableNumber(Driver(), 18), 25);
    EXPECT_EQ(ResolveTableNumber(Driver(), 24), 27);
}

TEST_F(DriverRoutines, StatusRecoveryRunsOnlyForTheStatesThatNeedIt)
{
    struct TCase {
        const char* Name;
        std::vector<std::string> Arguments;
        std::int32_t Result;
        bool Recovered;
    };
    // Recovery counts as run when any ResetSettings line appears. A failing GetECRStatus returns
    // 77 without recovery, and a refused SetDate returns 11 after the reset has run.
    const std::vector<TCase> Cases{
        {"ready", {}, 0, false},
        {"mode 9", {"--state", "mode9"}, 0, true},
        {"116", {"--state", "116"}, 0, true},
        {"120", {"--state", "120"}, 0, true},
        {"121 with a reset to repeat", {"--state", "121", "--fail", "ResetSettings=147:1"}, 0, true},
        {"other failure", {"--fail", "GetECRStatus=77"}, 77, false},
        {"date refused", {"--state", "120", "--fail", "SetDate=11"}, 11, true},
    };
    for (const auto& Case : Cases) {
        Start(Case.Arguments);
        EXPECT_EQ(GetECRStatusWithRecovery(Driver()), Case.Result) << Case.Name;
        bool Reset = false;
        for (const auto& Line : NewWrites())
            Reset = Reset || Line.rfind("ResetSettings", 0) == 0;
        EXPECT_EQ(Reset, Case.Recovered) << Case.Name;
        // Every case that ends in 0 must leave the register in ECRMode 4.
        if (Case.Result == 0) {
            EXPECT_EQ(Driver().ECRMode(), 4) << Case.Name;
        }
    }
}

TEST(DriverCreation, AMissingDriverGivesTheInstallNotice)
{
    TTempFolder Folder;
    // Points the driver configuration at a file that does not exist. CreateDriver must then throw
    // the install notice and leave no driver assigned, so Driver() throws too.
    TEnvironmentVariable Variable("KASSOR_DRIVER_CONF", Folder.Path() + "/absent.conf");
    try {
        CreateDriver();
        FAIL() << "created without a driver";
    } catch (const EOrvaneError& E) {
        EXPECT_STREQ(E.what(),
                     "Для работы orvane необходим драйвер\r\nVantrel 64-bit версии 5.19.1100 или более новый");
    }
    EXPECT_FALSE(DriverAssigned());
    EXPECT_THROW(Driver(), EOrvaneError);
}
