// orvane-cli's command line: what it makes of good options, and that every mistake a script can
// make is answered with exit status 2 and a message that names it.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "cli/CliOptions.h"

namespace {

// A parse result together with everything the parser wrote to its output and error streams.
struct TParsed {
    TCliParseResult Result;
    std::string Out;
    std::string Err;
};

// AInput becomes the parser's standard input, which "--wifi-password-file -" reads. Out and Err
// are captured so help and error text can be searched.
TParsed Parse(const std::vector<std::string>& AArgs, const std::string& AInput = {})
{
    std::istringstream In(AInput);
    std::ostringstream Out;
    std::ostringstream Err;
    auto Result = ParseCliOptions(AArgs, In, Out, Err);
    return {std::move(Result), Out.str(), Err.str()};
}

TEST(CliOptions, ARegisterIsGivenAsTheSearchWouldHaveFoundIt)
{
    const auto Serial = Parse({"identify", "--com", "3", "--baud", "9600"}).Result.Options;
    ASSERT_TRUE(Serial);
    EXPECT_EQ(Serial->Command, ccIdentify);
    EXPECT_EQ(ConnectionTypeSerial, Serial->Device.ConnectionType);
    EXPECT_EQ(3, Serial->Device.ComPortNumber);
    EXPECT_EQ(9600, Serial->Device.Baudrate);

    // --type repeats and keeps its order in ReadTypes. With --ip alone, TCPPort is 7778.
    const auto Network =
        Parse({"--json", "read", "--ip", "10.0.0.7", "--type", "wifi", "--type", "ethernet"}).Result.Options;
    ASSERT_TRUE(Network);
    EXPECT_TRUE(Network->Json);
    EXPECT_EQ(ConnectionTypeTCP, Network->Device.ConnectionType);
    EXPECT_EQ("10.0.0.7", Network->Device.IPAddress);
    EXPECT_EQ(7778, Network->Device.TCPPort);
    EXPECT_EQ((std::vector<TWorkType>{wtWifi, wtEthernet}), Network->ReadTypes);

    // Options of the program may also follow the command.
    const auto Late = Parse({"identify", "--com", "3", "--json"}).Result.Options;
    ASSERT_TRUE(Late);
    EXPECT_TRUE(Late->Json);
    // Without --baud the serial link gets 115200.
    EXPECT_EQ(115200, Late->Device.Baudrate);
}

TEST(CliOptions, SetupTakesTheSettingsOfEachPage)
{
    const auto Ethernet = Parse({"setup", "--ip", "10.0.0.7", "--port", "7000", "--type", "ethernet", "--address",
                                 "192.168.1.50", "--mask", "255.255.0.0", "--proxy"})
                              .Result.Options;
    ASSERT_TRUE(Ethernet);
    EXPECT_EQ(wtEthernet, Ethernet->WorkType);
    EXPECT_EQ(MakeIPAddress(192, 168, 1, 50), Ethernet->Address);
    EXPECT_EQ(MakeIPAddress(255, 255, 0, 0), Ethernet->Mask);
    // No --gateway given, so Gateway is empty rather than an address.
    EXPECT_FALSE(Ethernet->Gateway);
    EXPECT_EQ(true, Ethernet->Proxy);

    // The password comes from a file or standard input, never from the command line.
    const auto Wifi = Parse({"setup", "--com", "1", "--type", "wifi", "--wifi-mode", "1", "--dhcp", "--wifi-network",
                             "Касса 1", "--wifi-password-file", "-"},
                            "пароль 12\r\nnext line\n")
                          .Result.Options;
    ASSERT_TRUE(Wifi);
    EXPECT_EQ(1, Wifi->WifiMode);
    EXPECT_TRUE(Wifi->Dhcp);
    EXPECT_EQ("Касса 1", Wifi->WifiNetwork);
    EXPECT_EQ("пароль 12", Wifi->WifiPassword);
}

TEST(CliOptions, HelpEndsTheProgramWithSuccess)
{
    // Help, both before a command and after one, prints usage to Out, yields no options and exits
    // with ExitSuccess.
    for (const auto& Args : {std::vector<std::string>{"--help"}, std::vector<std::string>{"setup", "--help"}}) {
        const auto Parsed = Parse(Args);
        EXPECT_FALSE(Parsed.Result.Options);
        EXPECT_EQ(ExitSuccess, Parsed.Result.ExitCode);
        EXPECT_NE(Parsed.Out.find("Usage: orvane-cli"), std::string::npos);
    }
}

TEST(CliOptions, MistakesEndWithExitStatus2AndSayWhatIsWrong)
{
    struct TCase {
        std::vector<std::string> Args;
        const char* Said;
    };
    // Said is only a fragment of the message, so the wording around it may change. An empty
    // argument list checks that a missing subcommand is caught, and "scan" is not a command.
    const std::vector<TCase> Cases{
        {{}, "A subcommand is required"},
        {{"scan"}, "scan"},
        {{"identify"}, "give --com N or --ip A"},
        {{"identify", "--com", "3", "--ip", "10.0.0.7"}, "excludes"},
        {{"identify", "--port", "7778"}, "--port requires --ip"},
        {{"identify", "--com", "0"}, "--com"},
        {{"identify", "--com", "3", "--baud", "14400"}, "14400"},
        {{"identify", "--ip", "10.0.0.256"}, "--ip"},
        // The address pages' rules: nothing around the address, no sign, no leading zeros.
        {{"identify", "--ip", " 192.168.0.1"}, "--ip"},
        {{"setup", "--com", "3", "--type", "ethernet", "--address", "+1.2.3.4"}, "--address"},
        {{"setup", "--com", "3", "--type", "ethernet", "--gateway", "0001.2.3.4"}, "--gateway"},
        {{"identify", "--ip", "10.0.0.7", "--port", "70000"}, "--port"},
        {{"read", "--com", "3", "--type", "usb"}, "usb"},
        {{"search", "--ports", "3,x"}, "--ports"},
        {{"search", "--ports", "3", "--no-serial"}, "excludes"},
        {{"setup", "--com", "3"}, "--type is required"},
        {{"setup", "--com", "3", "--type", "rndis", "--dhcp"}, "static address"},
        {{"setup", "--com", "3", "--type", "ncm", "--no-proxy"}, "--no-proxy"},
        {{"setup", "--com", "3", "--type", "ethernet", "--dhcp", "--proxy"}, "--proxy needs a static address"},
        {{"setup", "--com", "3", "--type", "ethernet", "--dhcp", "--address", "10.0.0.9"}, "need a static address"},
        {{"setup", "--com", "3", "--type", "ethernet", "--proxy", "--no-proxy"}, "excludes"},
        {{"setup", "--com", "3", "--type", "ethernet", "--wifi-mode", "1"}, "for --type wifi"},
        {{"setup", "--com", "3", "--type", "wifi"}, "needs --wifi-mode"},
        {{"setup", "--com", "3", "--type", "wifi", "--wifi-mode", "4"}, "--wifi-mode"},
        {{"setup", "--com", "3", "--type", "wifi", "--wifi-mode", "0", "--wifi-network", "x"}, "no other settings"},
        {{"setup", "--com", "3", "--type", "wifi", "--wifi-mode", "3", "--dhcp"}, "access point"},
        {{"setup", "--com", "3", "--type", "wifi", "--wifi-mode", "1", "--wifi-password-file", "/nonexistent/pw"},
         "cannot read /nonexistent/pw"},
        {{"setup", "--com", "3", "--type", "wifi", "--wifi-mode", "1", "--wifi-password-file", "/"},
         "/ is not a regular file"},
        {{"setup", "--com", "3", "--type", "wifi", "--wifi-mode", "1", "--wifi-password-file", "/dev/null"},
         "/dev/null is not a regular file"},
        {{"doctor", "--com", "3", "--ip", "10.0.0.7"}, "excludes"},
        {{"doctor", "--port", "7778"}, "--port requires --ip"},
        {{"doctor", "--ip", "10.0.0.256"}, "--ip"},
        {{"doctor", "--target", "ofd.example"}, "not HOST:PORT"},
        {{"doctor", "--target", "ofd.example:0"}, "not HOST:PORT"},
        {{"doctor", "--type", "rndis"}, "--type"},
    };
    // Line joins the arguments only so that a failing case can be identified in the report.
    for (const auto& Case : Cases) {
        const auto Parsed = Parse(Case.Args);
        std::string Line;
        for (const auto& Arg : Case.Args)
            Line += Arg + " ";
        EXPECT_FALSE(Parsed.Result.Options) << Line;
        EXPECT_EQ(ExitUsage, Parsed.Result.ExitCode) << Line;
        EXPECT_NE(Parsed.Err.find(Case.Said), std::string::npos) << Line << "\n" << Parsed.Err;
        // Every usage error must also point to --help.
        EXPECT_NE(Parsed.Err.find("--help"), std::string::npos) << Line;
    }
}

// Repeats AText ACount times; a count of 0 or less gives an empty string.
std::string Times(int ACount, const std::string& AText)
{
    std::string Result;
    for (int I = 0; I < ACount; ++I)
        Result += AText;
    return Result;
}

TEST(CliOptions, AWifiNameOrPasswordLongerThanTheRegisterKeepsIsRefused)
{
    struct TCase {
        const char* Name;
        std::string Network;
        std::string Password;
        const char* Said; // nullptr: taken
    };
    // Counted in bytes of UTF-8: a Cyrillic letter takes two.
    const std::vector<TCase> Cases{
        {"a name of 32 bytes", Times(32, "n"), "secret", nullptr},
        {"a name of 33 bytes", Times(33, "n"), "secret", "--wifi-network: the name has 33 bytes"},
        {"16 Cyrillic letters", Times(16, "к"), "secret", nullptr},
        {"17 Cyrillic letters", Times(17, "к"), "secret", "--wifi-network: the name has 34 bytes"},
        {"a password of 64 bytes", "Касса", Times(64, "p"), nullptr},
        {"a password of 65 bytes", "Касса", Times(65, "p"), "--wifi-password-file: the password has 65 bytes"},
        {"32 Cyrillic letters", "Касса", Times(32, "п"), nullptr},
        // The password is read only to one byte past the limit, which here cuts a letter in two.
        {"33 Cyrillic letters", "Касса", Times(33, "п"), "--wifi-password-file: the password has 65 bytes or more"},
    };
    // Limits are 32 bytes for the name and 64 for the password. For example, 17 Cyrillic letters
    // take 34 bytes and are refused. 33 letters take 66 bytes, but only 65 are read, so the
    // message says "65 bytes or more".
    for (const auto& Case : Cases) {
        // Both Wi-Fi modes that take a network and password must keep the same limits.
        for (const auto* Mode : {"1", "3"}) {
            SCOPED_TRACE(std::string(Case.Name) + ", --wifi-mode " + Mode);
            const auto Parsed = Parse({"setup", "--com", "3", "--type", "wifi", "--wifi-mode", Mode, "--wifi-network",
                                       Case.Network, "--wifi-password-file", "-"},
                                      Case.Password + "\n");
            if (!Case.Said) {
                ASSERT_TRUE(Parsed.Result.Options) << Parsed.Err;
                EXPECT_EQ(Parsed.Result.Options->WifiNetwork, Case.Network);
                EXPECT_EQ(Parsed.Result.Options->WifiPassword, Case.Password);
                continue;
            }
            EXPECT_FALSE(Parsed.Result.Options);
            EXPECT_EQ(ExitUsage, Parsed.Result.ExitCode);
            EXPECT_NE(Parsed.Err.find(Case.Said), std::string::npos) << Parsed.Err;
            // The refusal also states the limit, with the words "at most".
            EXPECT_NE(Parsed.Err.find("at most"), std::string::npos) << Parsed.Err;
        }
    }
}

// An endless password (a FIFO, /dev/zero behind standard input, a file of hundreds of mebibytes):
// a stream that counts what it has been asked for.
class TCountingStream : public std::streambuf {
public:
    explicit TCountingStream(std::size_t ATotal) : FLeft(ATotal), FChunk(ChunkSize, 'p') {}
    std::size_t Served() const { return FServed; }

protected:
    int_type underflow() override
    {
        // End of stream only once ATotal bytes have been served.
        if (FLeft == 0)
            return traits_type::eof();
        const auto size = std::min(FLeft, FChunk.size());
        FLeft -= size;
        FServed += size;
        setg(FChunk.data(), FChunk.data(), FChunk.data() + size);
        // underflow must return the first character of the new get area without consuming it.
        return traits_type::to_int_type(FChunk.front());
    }

private:
    // One chunk is the test's bound, so a reader that needs 65 bytes must stop within the first
    // underflow.
    static constexpr std::size_t ChunkSize = 4096;
    std::size_t FLeft;
    std::size_t FServed = 0;
    std::string FChunk;
};

TEST(CliOptions, AnEndlessPasswordIsReadOnlyToOneBytePastTheLimit)
{
    // 256 MiB: 1 << 20 is one mebibyte.
    constexpr std::size_t Huge = std::size_t{256} << 20;
    TCountingStream Source(Huge);
    std::istream In(&Source);
    std::ostringstream Out;
    std::ostringstream Err;
    const auto Result = ParseCliOptions(
        {"setup", "--com", "3", "--type", "wifi", "--wifi-mode", "1", "--wifi-password-file", "-"}, In, Out, Err);
    EXPECT_FALSE(Result.Options);
    EXPECT_EQ(ExitUsage, Result.ExitCode);
    EXPECT_NE(Err.str().find("the password has 65 bytes or more"), std::string::npos) << Err.str();
    // More than 4096 served means a second underflow was asked for.
    EXPECT_LE(Source.Served(), std::size_t{4096}) << "read past what the check needs";
}

TEST(CliOptions, AWifiNameOrPasswordThatIsNotUtf8IsRefused)
{
    struct TCase {
        const char* Name;
        std::string Network;
        std::string Password;
        const char* Said;
    };
    // The name cut inside a letter ends in a lead byte with no byte after it. The last case checks
    // that an overlong form is refused, not only stray bytes.
    const std::vector<TCase> Cases{
        {"a Latin-1 name", "caf\xE9", "secret", "--wifi-network: the name is not UTF-8"},
        {"a name cut inside a letter", "Касс\xD0", "secret", "--wifi-network: the name is not UTF-8"},
        {"a Windows-1251 password", "Касса", "\xEF\xE0\xF0\xEE\xEB\xFC",
         "--wifi-password-file: the password is not UTF-8"},
        {"an overlong slash in the password", "Касса",
         "a\xC0\xAF"
         "b",
         "--wifi-password-file: the password is not UTF-8"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const auto Parsed = Parse({"setup", "--com", "3", "--type", "wifi", "--wifi-mode", "1", "--wifi-network",
                                   Case.Network, "--wifi-password-file", "-"},
                                  Case.Password + "\n");
        EXPECT_FALSE(Parsed.Result.Options);
        EXPECT_EQ(ExitUsage, Parsed.Result.ExitCode);
        EXPECT_NE(Parsed.Err.find(Case.Said), std::string::npos) << Parsed.Err;
    }
}

} // namespace

namespace {

TEST(CliOptions, DoctorTakesTheRegisterOptionallyAndATarget)
{
    // With no link options, doctor is still accepted: DeviceGiven is false and there is no Target.
    const auto Searched = Parse({"doctor"}).Result.Options;
    ASSERT_TRUE(Searched);
    EXPECT_EQ(ccDoctor, Searched->Command);
    EXPECT_FALSE(Searched->DeviceGiven);
    EXPECT_FALSE(Searched->Target);

    const auto Given =
        Parse({"--json", "doctor", "--ip", "10.0.0.7", "--target", "ofd.example.ru:7779"}).Result.Options;
    ASSERT_TRUE(Given);
    EXPECT_TRUE(Given->Json);
    EXPECT_TRUE(Given->DeviceGiven);
    EXPECT_EQ("10.0.0.7", Given->Device.IPAddress);
    ASSERT_TRUE(Given->Target);
    EXPECT_EQ("ofd.example.ru", Given->Target->Host);
    EXPECT_EQ(7779, Given->Target->Port);
}

// What goes to the relay as a host name is only what a host name can hold.
TEST(CliOptions, ATargetIsAHostNameOrIPv4AddressAndAPort)
{
    struct TCase {
        const char* Text;
        std::optional<std::pair<std::string, std::uint16_t>> Target;
    };
    // Accepted hosts are names of letters, digits, dots, hyphens and underscores, or IPv4
    // addresses. Ports must be 1 to 65535 with no sign and no leading zero. Empty parts, brackets,
    // spaces, control characters and bytes outside ASCII are refused.
    const std::vector<TCase> Cases{
        {"ofd.example.ru:7779", std::pair<std::string, std::uint16_t>{"ofd.example.ru", 7779}},
        {"10.0.0.1:443", std::pair<std::string, std::uint16_t>{"10.0.0.1", 443}},
        {"a_b-c:65535", std::pair<std::string, std::uint16_t>{"a_b-c", 65535}},
        {"host:65536", std::nullopt},
        {"host:0", std::nullopt},
        {"host:080", std::nullopt},
        {"host:", std::nullopt},
        {":80", std::nullopt},
        {"host", std::nullopt},
        {"[::1]:80", std::nullopt},
        {"ho st:80", std::nullopt},
        {"host\n:80", std::nullopt},
        {"host:+80", std::nullopt},
        {"h\xC3\xA9:80", std::nullopt},
    };
    for (const auto& Case : Cases) {
        const auto Parsed = ParseTarget(Case.Text);
        ASSERT_EQ(Case.Target.has_value(), Parsed.has_value()) << Case.Text;
        if (Parsed) {
            EXPECT_EQ(Case.Target->first, Parsed->Host) << Case.Text;
            EXPECT_EQ(Case.Target->second, Parsed->Port) << Case.Text;
        }
    }
    // A host of 255 bytes is the longest accepted; 256 is refused.
    EXPECT_FALSE(ParseTarget(std::string(256, 'a') + ":80"));
    EXPECT_TRUE(ParseTarget(std::string(255, 'a') + ":80"));
}

} // namespace
