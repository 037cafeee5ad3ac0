// orvane-cli's setup end to end, in real time, against kkt-emulator: every wait of the setup task
// runs on the real clock. The register and orvane-cli share a network namespace of the test's own
// (the PC), so that the register's fixed port 7778, the announcements on 16327 and the USB
// network adapter stay out of the machine's own network. Needs root, except the register that
// never comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "CliProcess.h"
#include "TestNetns.h"
#include "cli/CliOptions.h"

namespace {

using namespace std::chrono_literals;

// The longest setup (NCM, RNDIS) waits 30 + 30 + 10 s; the limits only catch a hang.
constexpr auto SetupLimit = 180s;
constexpr auto QuickLimit = 30s;

constexpr const char* Succeeded = "Настройка ККТ успешно завершена";
constexpr const char* LinkTest = "Проверка связи с ККТ";

bool Has(const std::vector<std::string>& ALines, const std::string& ALine)
{
    return std::find(ALines.begin(), ALines.end(), ALine) != ALines.end();
}

// The register's link test and the driver's keeping of the link, in this order, at the end.
void ExpectLinkKept(const TEmulatorProcess& ARegister)
{
    const auto Journal = JournalCommands(ARegister);
    ASSERT_GE(Journal.size(), 2u);
    EXPECT_EQ("GetECRStatus result=0", Journal[Journal.size() - 2]);
    EXPECT_EQ("SaveParams result=0", Journal.back());
}

class CliEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!RunningAsRoot())
            GTEST_SKIP() << "needs root: network namespaces";
        FPc = std::make_unique<TTestNetns>();
    }

    std::string Pc() const { return FPc->Path(); }

    TCliEnvironment FEnvironment;
    std::unique_ptr<TTestNetns> FPc;
};

// A register on a USB serial port set up for a USB network: the task's own adapter code finds the
// register's adapter (the only one of its kind) in the PC's namespace, gives it the gateway
// address, and the link test reaches the register on its new address.
void SetUpUsbNetwork(const TTestNetns& APc, const std::string& AType, const std::string& AAdapter)
{
    TEmulatorProcess Register({"--family", "w", "--com", "44", "--reboot-time", "500", "--no-tcp"}, APc.Path());
    const auto Run = RunCli({"--log", "/dev/null", "setup", "--com", "44", "--type", AType}, SetupLimit, APc.Path());

    ASSERT_FALSE(Run.TimedOut);
    EXPECT_EQ(ExitSuccess, Run.ExitCode) << Run.Out << Run.Err;
    const auto Lines = Run.OutLines();
    EXPECT_TRUE(Has(Lines, "Ожидание сетевого адаптера")) << Run.Out;
    EXPECT_TRUE(Has(Lines, "Настройка сетевого адаптера " + AAdapter)) << Run.Out;
    EXPECT_TRUE(Has(Lines, LinkTest)) << Run.Out;
    EXPECT_EQ(Succeeded, Run.LastLine());
    ExpectLinkKept(Register);

    const auto [Code, Addresses] = APc.Exec({"ip", "-o", "-4", "addr", "show", "dev", "kktusb0"});
    EXPECT_EQ(0, Code);
    EXPECT_NE(Addresses.find("192.168.137.1/24"), std::string::npos) << Addresses;
}

TEST_F(CliEndToEnd, RndisOverUsb)
{
    SetUpUsbNetwork(*FPc, "rndis", "Remote NDIS based Internet Sharing Device");
}

TEST_F(CliEndToEnd, NcmOverUsb)
{
    SetUpUsbNetwork(*FPc, "ncm", "UsbNcm Host Device");
}

TEST_F(CliEndToEnd, EthernetWithAStaticAddress)
{
    ASSERT_EQ(0, FPc->Exec({"ip", "addr", "add", "192.168.137.111/24", "dev", "lo"}).first);
    TEmulatorProcess Register({"--family", "mh", "--reboot-time", "500"}, Pc());
    const auto Run = RunCli({"setup", "--ip", "127.0.0.1", "--port", std::to_string(Register.Port()), "--type",
                             "ethernet", "--address", "192.168.137.111"},
                            SetupLimit, Pc());
    EXPECT_EQ(ExitSuccess, Run.ExitCode) << Run.Out << Run.Err;
    EXPECT_EQ((std::vector<std::string>{"Запись параметров обмена", "Перезагрузка ККТ", "Ожидание устройства", LinkTest,
                                        "Настройка успешно завершена", Succeeded}),
              Run.OutLines());
    ExpectLinkKept(Register);
}

TEST_F(CliEndToEnd, EthernetWithDhcpIsFoundByItsAnnouncement)
{
    // After the reboot the register takes 127.0.0.3 by "DHCP" and announces it on 16327.
    TEmulatorProcess Register({"--family", "w", "--reboot-time", "500", "--dhcp-address", "127.0.0.3", "--announce-to",
                               "127.0.0.1", "--announce-interval", "300"},
                              Pc());
    const auto Run = RunCli({"--json", "setup", "--ip", "127.0.0.1", "--port", std::to_string(Register.Port()),
                             "--type", "ethernet", "--dhcp"},
                            SetupLimit, Pc());
    EXPECT_EQ(ExitSuccess, Run.ExitCode) << Run.Out << Run.Err;
    const auto Last = nlohmann::json::parse(Run.LastLine());
    EXPECT_TRUE(Last.at("succeeded").get<bool>());
    EXPECT_EQ(Succeeded, Last.at("text"));
    ExpectLinkKept(Register);
}

TEST_F(CliEndToEnd, WifiWithDhcpReadsBackTheObtainedAddress)
{
    TEmulatorProcess Register({"--family", "w", "--port", "7778", "--reboot-time", "500", "--wifi-address", "127.0.0.2",
                               "--wifi-network", "Касса", "--wifi-password", "12345678"},
                              Pc());
    const auto Password = FEnvironment.Folder() + "/pw";
    std::ofstream(Password) << "12345678\n";
    const auto Run = RunCli({"setup", "--ip", "127.0.0.1", "--type", "wifi", "--wifi-mode", "1", "--dhcp",
                             "--wifi-network", "Касса", "--wifi-password-file", Password},
                            SetupLimit, Pc());
    EXPECT_EQ(ExitSuccess, Run.ExitCode) << Run.Out << Run.Err;
    const auto Lines = Run.OutLines();
    EXPECT_TRUE(Has(Lines, "Ожидание получения IP адреса ...")) << Run.Out;
    EXPECT_TRUE(Has(Lines, "IP адрес получен. Подключение к 127.0.0.2:7778")) << Run.Out;
    EXPECT_TRUE(Has(Lines, "Настройка Wi-Fi успешно завершена")) << Run.Out;
    EXPECT_EQ(Succeeded, Run.LastLine());
    ExpectLinkKept(Register);
}

} // namespace

// Outside the fixture: needs no namespace, since the register is never reached again.
TEST(CliEndToEndFailures, ARegisterThatNeverComesBackFromItsRebootFailsWithNoLink)
{
    TCliEnvironment Environment;
    TEmulatorProcess Register({"--family", "w", "--reboot-time", "600000"});
    const auto Run = RunCli({"setup", "--ip", "127.0.0.1", "--port", std::to_string(Register.Port()), "--type", "wifi",
                             "--wifi-mode", "2", "--dhcp"},
                            SetupLimit);
    ASSERT_FALSE(Run.TimedOut);
    EXPECT_EQ(ExitFailure, Run.ExitCode);
    EXPECT_TRUE(Has(Run.OutLines(), "Ожидание подключения к точке доступа Wi-Fi")) << Run.Out;
    EXPECT_EQ("Ошибка: Нет связи с ККТ", Run.LastLine());
}
