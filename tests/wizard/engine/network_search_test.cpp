// The network search: the announcement parser, and discovery of emulated registers announcing on
// loopback (the 10-second window on a manual clock).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "DatagramSender.h"
#include "EmulatorProcess.h"
#include "FreePort.h"
#include "SearchTestSupport.h"
#include "core/OrvaneError.h"
#include "engine/SearchDevice.Serial.h"
#include "engine/SearchDevice.TCP.h"
#include "platform/Clock.h"

using namespace std::string_literals;

// The expected values show the rules: keys are matched case-sensitively, a fifth port digit is
// dropped while a trailing letter or an over-long number rejects the payload, and values may be
// empty, hold NUL bytes or run to 100000 bytes.
TEST(AnnouncementParser, ReadsEveryPayloadTheWayRegistersAreRead)
{
    const struct {
        std::string Payload;
        std::optional<TAnnouncement> Expected;
    } cases[] = {
        {"SN:0012;IP:10.0.0.7; port:7778", TAnnouncement{"0012", "10.0.0.7", 7778}},
        {"SN:0012;IP:10.0.0.7;port:7778", TAnnouncement{"0012", "10.0.0.7", 7778}},
        {"SN:0012;IP:10.0.0.7; port:77780", TAnnouncement{"0012", "10.0.0.7", 7778}},
        {"SN:0012;IP:10.0.0.7; port: 7778 \r\n", TAnnouncement{"0012", "10.0.0.7", 7778}},
        {"SN:0012;IP:10.0.0.7; port:7778x", std::nullopt},
        {"SN:0012;IP:10.0.0.7; port:", std::nullopt},
        {"SN:0012;IP:10.0.0.7; port:99999999999", std::nullopt},
        {"sn:0012;ip:10.0.0.7; port:7778", std::nullopt},
        {"SN:0012;IP:10.0.0.7; PORT:7778", std::nullopt},
        {"", std::nullopt},
        // No ";" anywhere: the serial number and the address run to the end.
        {"SN:1 IP:2 port:3", TAnnouncement{"1 IP:2 port:3", "2 port:3", 3}},
        // Keys in another order: each value is read where the fixed cuts put it.
        {"port:7778;IP:10.0.0.1;SN:77", std::nullopt},
        {"IP:1;SN:5;port:80", TAnnouncement{"5", ":5", 80}},
        // "IP" gone after the first cut: the address starts at the third character.
        {"IP SN:9;abcdef;xport:1", TAnnouncement{"9", "cdef", 1}},
        {"SN:;IP:; port:-1", TAnnouncement{"", "", -1}},
        // Bytes above 0x7F are characters of their own code, kept as UTF-8.
        {"SN:\xE9\x01;IP:\xFF; port:1", TAnnouncement{"\xC3\xA9\x01", "\xC3\xBF", 1}},
        {"SN:\0\0;IP:x; port:2"s, TAnnouncement{"\0\0"s, "x", 2}},
        {"SN:" + std::string(100000, 'A') + ";IP:1.2.3.4; port:1",
         TAnnouncement{std::string(100000, 'A'), "1.2.3.4", 1}},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseAnnouncement(c.Payload);
        // Payloads run up to about 100000 bytes, so failure messages show only the first 40.
        const auto shown = c.Payload.substr(0, 40);
        // ASSERT, not EXPECT, so a mismatch stops the test before an empty Expected is
        // dereferenced.
        ASSERT_EQ(parsed.has_value(), c.Expected.has_value()) << shown;
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->SerialNumber, c.Expected->SerialNumber) << shown;
        EXPECT_EQ(parsed->IPAddress, c.Expected->IPAddress) << shown;
        EXPECT_EQ(parsed->TCPPort, c.Expected->TCPPort) << shown;
    }
}

namespace {

// Each test gets a fresh engine, driver and set of emulated registers; the engine is made with
// port 0 and asked for ListeningPort afterwards, so no test fixes a port.
class NetworkSearch : public ::testing::Test {
protected:
    // A register on a loopback port that announces itself to the engine's port.
    TEmulatorProcess& AnnouncingRegister(std::vector<std::string> AArguments = {})
    {
        // The caller's arguments come first; the announcement target is always this engine's port
        // on loopback.
        AArguments.insert(AArguments.end(), {"--announce-to", "127.0.0.1", "--announce-port",
                                             std::to_string(FEngine.ListeningPort()), "--announce-interval", "100"});
        // unique_ptr keeps each register at one address, so the returned reference stays valid as
        // the vector grows.
        FRegisters.push_back(std::make_unique<TEmulatorProcess>(AArguments));
        return *FRegisters.back();
    }

    // Members are destroyed in reverse order: the registers go first, then the engine, then the
    // driver.
    TInstalledDriver FDriver;
    TSearchDeviceTCP FEngine{0};
    std::vector<std::unique_ptr<TEmulatorProcess>> FRegisters;
};

// The platform clock replaced by a manual one for the life of the object.
class TManualClockInUse {
public:
    TManualClockInUse() { platform::SetClock(&FClock); }
    // Restores the platform clock; copying is deleted so that no second object can reset it early.
    ~TManualClockInUse() { platform::SetClock(nullptr); }
    TManualClockInUse(const TManualClockInUse&) = delete;
    TManualClockInUse& operator=(const TManualClockInUse&) = delete;
    void Advance(std::uint64_t AMs) { FClock.Advance(AMs); }

private:
    // Starts at 1000; only Advance moves it, so the window closes only when a test says so.
    platform::TManualClock FClock{1000};
};

} // namespace

// Of the four hand-made datagrams only the "silent" one parses, and nothing answers on its port,
// so it stays a candidate; the two emulated registers answer and become the two devices, giving
// three candidates in all.
TEST_F(NetworkSearch, VerifiesAnnouncedRegistersAndIgnoresWhatDoesNotAnswerOrParse)
{
    FEngine.Start();
    TDatagramSender sender(FEngine.ListeningPort());
    EXPECT_TRUE(sender.Send("garbage"));
    EXPECT_TRUE(sender.Send(std::string(60000, '\xFF')));
    EXPECT_TRUE(sender.Send("SN:\x01\x02;IP:\x80; port:\xFE"));
    EXPECT_TRUE(sender.Send("SN:silent;IP:127.0.0.1; port:" + std::to_string(FreePort())));
    AnnouncingRegister({"--family", "w", "--serial", "00001770100042"});
    AnnouncingRegister({"--family", "nxp", "--serial", "0000007801999", "--state", "mode9"});

    ASSERT_TRUE(WaitFor([&] { return FEngine.Devices().Count() == 2; }));
    std::vector<std::string> serials;
    for (const auto& device : FEngine.Devices()) {
        serials.push_back(device.SerialNumber);
        EXPECT_EQ(device.ConnectionType, ConnectionTypeTCP);
        EXPECT_EQ(device.IPAddress, "127.0.0.1");
        EXPECT_NE(device.TCPPort, 0);
        EXPECT_NE(device.Name, UnknownDeviceText);
        EXPECT_NE(device.ModelID, 0);
        EXPECT_EQ(device.ComPortNumber, 0);
    }
    // Sorted because the order of arrival is not fixed.
    std::sort(serials.begin(), serials.end());
    EXPECT_EQ(serials, (std::vector<std::string>{"0000007801999", "00001770100042"}));
    const auto candidates = FEngine.Candidates();
    EXPECT_TRUE(candidates.HasDevice("silent", ConnectionTypeTCP)) << "announced, never verified";
    EXPECT_EQ(candidates.Count(), 3u);
    FEngine.Stop();
}

// The manual clock keeps the 10-second window open; the second datagram for 0012 is dropped, not
// merged, and unverified candidates keep UnknownDeviceText as their name.
TEST_F(NetworkSearch, TheFirstAnnouncementOfASerialNumberHoldsItsAddress)
{
    TManualClockInUse clock;
    FEngine.Start();
    TDatagramSender sender(FEngine.ListeningPort());
    EXPECT_TRUE(sender.Send("SN:0012;IP:10.0.0.7; port:7778"));
    EXPECT_TRUE(sender.Send("SN:0012;IP:10.0.0.8; port:7779"));
    EXPECT_TRUE(sender.Send("SN:0013;IP:10.0.0.9; port:7778"));
    ASSERT_TRUE(WaitFor([&] { return FEngine.Candidates().Count() == 2; }));
    const auto candidates = FEngine.Candidates();
    EXPECT_EQ(candidates[0].IPAddress, "10.0.0.7");
    EXPECT_EQ(candidates[0].TCPPort, 7778);
    EXPECT_EQ(candidates[0].Name, UnknownDeviceText);
    EXPECT_EQ(candidates[1].SerialNumber, "0013");
    FEngine.Stop();
}

TEST_F(NetworkSearch, ALateAnnouncerIsCollectedButNeverVerified)
{
    TManualClockInUse clock;
    FEngine.Start();
    // 10000 ms after the start is the window's edge and still open; 12000 is past it.
    clock.Advance(10000);
    EXPECT_FALSE(FEngine.Finished()) << "10 s exactly is not yet past";
    clock.Advance(2000);
    EXPECT_TRUE(FEngine.Finished());
    // Verification must have stopped before the late register appears, or it could be asked.
    ASSERT_TRUE(WaitFor([&] { return !FEngine.Checking(); }));

    // A register started after the window still lands among the candidates, but no device is made
    // from it and its journal shows no request.
    auto& late = AnnouncingRegister();
    ASSERT_TRUE(WaitFor([&] { return FEngine.Candidates().Count() == 1; }));
    EXPECT_EQ(FEngine.Devices().Count(), 0u);
    EXPECT_TRUE(late.Journal().empty()) << "nobody asked the register";
    FEngine.Stop();
}

// The serial probe of COM3 meets a muted emulator, so it is still running when the network part's
// window closes at 10001 ms; only Stop ends the aggregate.
TEST_F(NetworkSearch, TheAggregateWaitsForARunningSerialProbeBeyondTheNetworkWindow)
{
    TManualClockInUse clock;
    TTempFolder serialFolder;
    TEnvironmentVariable serialFolderVariable("VANTREL_SERIAL_DIR", serialFolder.Path());
    TEmulatorProcess silentLine({"--no-tcp", "--com", "3", "--mute"});

    TSearchDeviceMulti search;
    search.AddItem(std::make_unique<TSearchDeviceTCP>(0));
    search.AddItem(std::make_unique<TSearchDeviceSerial>(3, 1000));
    search.Start();
    clock.Advance(10001);
    EXPECT_TRUE(search[0].Finished());
    EXPECT_FALSE(search.Finished()) << "the probe of COM3 still runs";
    search.Stop();
    EXPECT_TRUE(search.Finished());
}

TEST_F(NetworkSearch, StartFailsClearlyWhenThePortIsTaken)
{
    FEngine.Start();
    // A second engine on the port the first already holds.
    TSearchDeviceTCP second(FEngine.ListeningPort());
    EXPECT_THROW(second.Start(), EOrvaneError);
    FEngine.Stop();
}
