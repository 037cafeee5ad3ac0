// The serial probe against emulated registers on pseudo-terminals.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "EmulatorProcess.h"
#include "SearchTestSupport.h"
#include "engine/SearchDevice.Serial.h"

namespace {

// Short enough for ten unanswered speeds to pass quickly, long enough for a loaded machine.
constexpr std::int32_t ReplyTimeoutMs = 300;

// Each test gets its own serial folder through the environment variable, an installed driver, and
// emulated registers that live until the fixture is destroyed.
class SerialProbe : public ::testing::Test {
protected:
    // An emulated register on COM<AComNumber> at ABaudrate.
    TEmulatorProcess& Register(int AComNumber, int ABaudrate, std::vector<std::string> AArguments = {})
    {
        // The caller's arguments come first, followed by the fixed ones: no network, the COM
        // number and the speed.
        AArguments.insert(AArguments.end(),
                          {"--no-tcp", "--com", std::to_string(AComNumber), "--baud", std::to_string(ABaudrate)});
        // Registers are held through unique_ptr so that the returned reference survives later
        // growth of the vector.
        FRegisters.push_back(std::make_unique<TEmulatorProcess>(AArguments));
        return *FRegisters.back();
    }

    // Takes the second space-separated word of each journal line: for "a GetDeviceMetrics b",
    // first is 2, the next space is at 18, and the result is "GetDeviceMetrics".
    static std::vector<std::string> Commands(const TEmulatorProcess& ARegister)
    {
        std::vector<std::string> commands;
        for (const auto& line : ARegister.Journal()) {
            const auto first = line.find(' ') + 1;
            commands.push_back(line.substr(first, line.find(' ', first) - first));
        }
        return commands;
    }

    static bool Ended(TSearchDeviceSerial& AEngine)
    {
        // True once Finished turns true within WaitFor's wait.
        return WaitFor([&] { return AEngine.Finished(); });
    }

    TTempFolder FSerialFolder;
    TEnvironmentVariable FSerialFolderVariable{"VANTREL_SERIAL_DIR", FSerialFolder.Path()};
    TInstalledDriver FDriver;
    std::vector<std::unique_ptr<TEmulatorProcess>> FRegisters;
};

} // namespace

TEST(KassorBaudrate, SpeedsAndDriverCodes)
{
    // Codes 0 to 9 map both ways; an unlisted speed such as 14400 or 0 maps to code 6, and a code
    // out of range (10, -1) maps to 115200, the speed of code 6.
    const std::pair<std::int32_t, std::int32_t> table[] = {{2400, 0},   {4800, 1},  {9600, 2},   {19200, 3},
                                                           {38400, 4},  {57600, 5}, {115200, 6}, {230400, 7},
                                                           {460800, 8}, {921600, 9}};
    for (const auto& [speed, code] : table) {
        EXPECT_EQ(TKassorBaudrate::BaudrateToCode(speed), code);
        EXPECT_EQ(TKassorBaudrate::CodeToBaudrate(code), speed);
    }
    EXPECT_EQ(TKassorBaudrate::BaudrateToCode(14400), 6);
    EXPECT_EQ(TKassorBaudrate::BaudrateToCode(0), 6);
    EXPECT_EQ(TKassorBaudrate::CodeToBaudrate(10), 115200);
    EXPECT_EQ(TKassorBaudrate::CodeToBaudrate(-1), 115200);
}

TEST_F(SerialProbe, FindsEachRegisterAtItsSpeedAndNothingOnAMissingPort)
{
    Register(3, 115200, {"--family", "w"});
    auto& slow = Register(4, 9600, {"--family", "nxp", "--state", "120"});
    Register(5, 2400);
    TSearchDeviceMulti search;
    // Engines are added in port order, so search[i] probes COM 3 + i, which the expected table
    // follows; COM6 has no register.
    for (const int port : {3, 4, 5, 6})
        search.AddItem(std::make_unique<TSearchDeviceSerial>(port, ReplyTimeoutMs));
    search.Start();
    ASSERT_TRUE(WaitFor([&] { return search.Finished(); }));

    const struct {
        std::int32_t Baudrate;
        std::size_t Found;
    } expected[] = {{115200, 1}, {9600, 1}, {2400, 1}, {0, 0}};
    for (std::size_t i = 0; i < search.Count(); ++i) {
        const auto devices = search[i].Devices();
        ASSERT_EQ(devices.Count(), expected[i].Found) << "COM" << 3 + i;
        if (!devices.Count())
            continue;
        const auto& device = devices[0];
        EXPECT_EQ(device.ConnectionType, ConnectionTypeSerial);
        EXPECT_EQ(device.ComPortNumber, static_cast<std::int32_t>(3 + i));
        EXPECT_EQ(device.Baudrate, expected[i].Baudrate);
        EXPECT_NE(device.Name, UnknownDeviceText);
        EXPECT_NE(device.SerialNumber, UnknownDeviceText);
        EXPECT_NE(device.ModelID, 0);
        EXPECT_TRUE(device.IPAddress.empty());
    }
    // Heard only at its own speed; the recovering status query came between model and serial number.
    const auto commands = Commands(slow);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front(), "GetDeviceMetrics");
    EXPECT_EQ(commands.back(), "ReadSerialNumber");
    // The journal shows that the status query reset the register's settings while it was being
    // probed.
    EXPECT_NE(std::find(commands.begin(), commands.end(), "ResetSettings"), commands.end());
}

TEST_F(SerialProbe, APortThatVanishesDuringTheProbeYieldsNothing)
{
    auto& line = Register(3, 2400);
    TSearchDeviceSerial probe(3, ReplyTimeoutMs);
    probe.Start();
    // The probe has to be running before the register is killed, so the port vanishes in the
    // middle of the probe.
    ASSERT_TRUE(WaitFor([&] { return !probe.Finished(); }));
    line.Stop(SIGKILL);
    ASSERT_TRUE(Ended(probe));
    EXPECT_EQ(probe.Devices().Count(), 0u);
}

TEST_F(SerialProbe, StopEndsTheProbeAfterTheExchangeUnderWay)
{
    // Answers only at the last speed: a probe that went on after Stop would find it.
    auto& line = Register(3, 2400);
    TSearchDeviceMulti search;
    search.AddItem(std::make_unique<TSearchDeviceSerial>(3, ReplyTimeoutMs));
    search.Start();
    ASSERT_TRUE(WaitFor([&] { return !search.Finished(); }));
    search.Stop();
    EXPECT_TRUE(search.Finished()) << "Stop returns once the probe has ended";
    EXPECT_EQ(search[0].Devices().Count(), 0u);
    // The register answers only at 2400, the last speed tried (see Baudrates), so an empty journal
    // shows that the probe sent nothing more after Stop.
    EXPECT_TRUE(line.Journal().empty());

    // Freeing running engines waits for their probes as well.
    search.Start();
    ASSERT_TRUE(WaitFor([&] { return !search.Finished(); }));
    // Clear on running engines waits for their probes; the empty journal and the living emulator
    // show that nothing reached the register.
    search.Clear();
    EXPECT_TRUE(line.Journal().empty());
    EXPECT_TRUE(line.Alive());
}

TEST_F(SerialProbe, AStopBeforeAnyStartReturnsAtOnce)
{
    // A probe that was never started counts as finished, so Stop has nothing to wait for.
    TSearchDeviceSerial probe(3, ReplyTimeoutMs);
    EXPECT_TRUE(probe.Finished());
    probe.Stop();
    // The order in which speeds are tried: 115200 first and 2400 last.
    EXPECT_EQ(probe.Baudrates(),
              (std::vector<std::int32_t>{115200, 4800, 230400, 460800, 921600, 57600, 19200, 9600, 38400, 2400}));
}
