// The ferrolink program running as the service: relaying, its log, stop signals, start failure.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <regex>

#include "service_fixture.h"

using namespace service_test;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// A line of 61 '=' characters, which the log puts above and below the start and stop lines.
const std::string Banner(61, '=');

// A ferrolink copy started with ASettings (ServerPort filled in), running until the test ends.
struct TRunningFerrolink {
    // ASettings is taken by value so an empty ServerPort can be filled with the free port without
    // touching the caller's object. Port holds that free port even when the caller set its own
    // ServerPort, in which case Port is not the port the program listens on.
    explicit TRunningFerrolink(TSettings ASettings, const TProcessOptions& AOptions = {})
    {
        Port = FreeTcpPort();
        if (ASettings.ServerPort.empty())
            ASettings.ServerPort = std::to_string(Port);
        Copy.WriteSettings(ASettings);
        Process = Copy.Start(AOptions);
    }

    // Ready once the port accepts connections (works with the log switched off too).
    bool WaitReady() const
    {
        // Probes by connecting rather than reading the log, because with Log "0" no log file is
        // ever written.
        return WaitUntil([this] { return ConnectLoopback(Port).Fd() >= 0; });
    }

    // Sends ASignal and returns the exit status from Wait; the tests expect 0 after SIGTERM or
    // SIGINT.
    int Stop(int ASignal = SIGTERM)
    {
        Process->Signal(ASignal);
        return Process->Wait();
    }

    TFerrolinkCopy Copy;
    std::uint16_t Port = 0;
    std::unique_ptr<TChildProcess> Process;
};

TProcessResult Curl(const std::vector<std::string>& AArgs, const fs::path& AOutput)
{
    // --fail turns an HTTP error into a non-zero exit. The empty --noproxy list overrides any
    // NO_PROXY from the environment, so the request goes only through the SOCKS proxy given.
    // --max-time 20 bounds a stalled transfer.
    std::vector<std::string> argv{"/usr/bin/curl", "--silent", "--show-error", "--fail",        "--max-time", "20",
                                  "--noproxy",     "",         "--output",     AOutput.string()};
    argv.insert(argv.end(), AArgs.begin(), AArgs.end());
    return RunProcess(argv);
}

std::vector<std::string> LogLines(const fs::path& APath)
{
    return SplitCrLfLines(ReadTextFile(APath));
}

// The text of a DEBUG line after its header; the whole line if it has no such header.
std::string DebugText(const std::string& ALine)
{
    // The header is a bracketed timestamp (day.month.year hours:minutes:seconds.milliseconds),
    // then a bracketed number of at least eight digits, then "[DEBUG] ". The ^ anchor only accepts
    // it at the start of the line. A line that does not match is returned whole, so a caller can
    // compare the result with the line to spot non-DEBUG lines.
    static const std::regex header(R"(^\[\d{2}\.\d{2}\.\d{4} \d{2}:\d{2}:\d{2}\.\d{3}\] \[\d{8,}\] \[DEBUG\] )");
    std::smatch match;
    if (!std::regex_search(ALine, match, header))
        return ALine;
    return match.suffix();
}

std::vector<std::string> LogTexts(const fs::path& APath)
{
    std::vector<std::string> texts;
    for (const auto& line : LogLines(APath))
        texts.push_back(DebugText(line));
    return texts;
}

bool ContainsSequence(const std::vector<std::string>& ATexts, const std::vector<std::string>& ASequence)
{
    // True when ASequence occurs as consecutive elements of ATexts. An empty ASequence matches
    // unless ATexts is empty too.
    return std::search(ATexts.begin(), ATexts.end(), ASequence.begin(), ASequence.end()) != ATexts.end();
}

} // namespace

TEST(ServiceRun, RelaysFilesByteForByteForCurl)
{
    // An uneven size of 4 × 1024 × 1024 + 17 = 4194321 bytes.
    const std::string body = RandomBytes(4 * 1024 * 1024 + 17, 1);
    THttpFileServer http(body);
    TRunningFerrolink ferrolink({});
    ASSERT_TRUE(WaitForLogText(ferrolink.Copy.DefaultLogFile(), StartedLine + std::to_string(ferrolink.Port)));

    const std::string port = std::to_string(ferrolink.Port);
    const std::string httpPort = std::to_string(http.Port());
    const struct {
        std::string ProxyOption, Proxy, Url;
    } cases[] = {
        {"--socks5", "127.0.0.1:" + port, "http://127.0.0.1:" + httpPort + "/file.bin"},
        {"--socks5-hostname", "localhost:" + port, "http://localhost:" + httpPort + "/file.bin"},
    };
    TTempDir downloads;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ProxyOption + " " + c.Proxy);
        const fs::path output = downloads.Path() / "file.bin";
        const TProcessResult curl = Curl({c.ProxyOption, c.Proxy, c.Url}, output);
        ASSERT_EQ(curl.ExitCode, 0) << curl.Errors;
        const std::string received = ReadTextFile(output);
        // The sizes are compared first so a mismatch reports two lengths. The bodies are then
        // compared inside EXPECT_TRUE, so a failure does not print 4 MiB of bytes.
        ASSERT_EQ(received.size(), body.size());
        EXPECT_TRUE(received == body);
    }
    EXPECT_EQ(ferrolink.Stop(), 0);
}

// Log and LogEx are the setting strings. FileWritten says whether any log file must exist.
// ByteCounts says whether the per-transfer byte-count lines must appear.
struct TLogSwitchCase {
    const char* Log;
    const char* LogEx;
    bool FileWritten;
    bool ByteCounts;
};

class ServiceLogSwitches : public ::testing::TestWithParam<TLogSwitchCase> {};

TEST_P(ServiceLogSwitches, WriteWhatTheSettingsSay)
{
    const TLogSwitchCase& c = GetParam();
    THttpFileServer http(RandomBytes(1000, 2));
    TSettings settings;
    settings.Log = c.Log;
    settings.LogEx = c.LogEx;
    TRunningFerrolink ferrolink(settings);
    ASSERT_TRUE(ferrolink.WaitReady());

    TTempDir downloads;
    const std::string httpPort = std::to_string(http.Port());
    const TProcessResult curl =
        Curl({"--socks5", "127.0.0.1:" + std::to_string(ferrolink.Port), "http://127.0.0.1:" + httpPort + "/"},
             downloads.Path() / "out");
    ASSERT_EQ(curl.ExitCode, 0) << curl.Errors;
    // Stops before reading, so the stop banner and servicedestroy are already in the file.
    ASSERT_EQ(ferrolink.Stop(), 0);

    const fs::path logFile = ferrolink.Copy.DefaultLogFile();
    ASSERT_EQ(fs::exists(logFile), c.FileWritten);
    if (!c.FileWritten)
        return;

    const std::string text = ReadTextFile(logFile);
    // Every line, including the last, must end in CRLF.
    ASSERT_TRUE(text.ends_with("\r\n"));
    const auto lines = LogLines(logFile);
    for (const auto& line : lines)
        EXPECT_NE(DebugText(line), line) << "not a DEBUG line: " << line;

    const auto texts = LogTexts(logFile);
    ASSERT_GE(texts.size(), 5u);
    EXPECT_EQ(texts[0], Banner);
    EXPECT_EQ(texts[1], "  Запуск службы");
    EXPECT_EQ(texts[2], Banner);
    // The fourth text is the version, four dotted numbers.
    EXPECT_TRUE(std::regex_match(texts[3], std::regex(R"(version \d+\.\d+\.\d+\.\d+)"))) << texts[3];
    // The waiting test's first connection may be logged before it.
    EXPECT_TRUE(ContainsSequence(texts, {StartedLine + std::to_string(ferrolink.Port)}));
    EXPECT_THAT(text, HasSubstr("[DEBUG] KKT connected: 127.0.0.1:"));
    EXPECT_THAT(text, HasSubstr("[DEBUG] Remote connect: 127.0.0.1: " + httpPort + "\r\n"));
    EXPECT_THAT(text, HasSubstr("[DEBUG] KKT disconnected\r\n"));
    const std::regex byteCount(R"(\[DEBUG\] KKT -> \(127\.0\.0\.1:)" + httpPort + R"(\): \d+b\r\n)");
    EXPECT_EQ(std::regex_search(text, byteCount), c.ByteCounts);
    EXPECT_EQ(text.find("KKT -> Proxy: ") != std::string::npos, c.ByteCounts);

    // Connections that end while the server stops still log after the stop banner.
    EXPECT_TRUE(ContainsSequence(texts, {Banner, "  Остановка службы", Banner}));
    // servicedestroy must be the very last line, after the stop banner.
    EXPECT_EQ(texts.back(), "servicedestroy");
}

// The Log "0"/LogEx "1" case shows that LogEx alone writes no file. Test names come out as, for
// example, Log1LogEx0.
INSTANTIATE_TEST_SUITE_P(Settings, ServiceLogSwitches,
                         ::testing::Values(TLogSwitchCase{"0", "1", false, false},
                                           TLogSwitchCase{"1", "0", true, false}, TLogSwitchCase{"1", "1", true, true}),
                         [](const auto& AInfo) {
                             return std::string("Log") + AInfo.param.Log + "LogEx" + AInfo.param.LogEx;
                         });

TEST(ServiceRun, LogFileGoesWhereItsSettingSays)
{
    TTempDir elsewhere;
    // work becomes the program's working folder. Bare names such as "Log.txt" land beside the
    // program, while relative paths with folders land under work, and the missing folders on the
    // way are created.
    const fs::path work = elsewhere.Path() / "work";
    fs::create_directories(work);
    const fs::path absolute = elsewhere.Path() / "abs" / "deeper" / "proxy.log";
    const struct {
        std::string LogFile;
        std::function<fs::path(const TFerrolinkCopy&)> Expected;
    } cases[] = {
        {"Log.txt", [](const TFerrolinkCopy& c) { return c.Folder() / "Log.txt"; }},
        {"proxy.log", [](const TFerrolinkCopy& c) { return c.Folder() / "proxy.log"; }},
        {"logs/proxy.txt", [&](const TFerrolinkCopy&) { return work / "logs" / "proxy.txt"; }},
        {"a/b/c/proxy.txt", [&](const TFerrolinkCopy&) { return work / "a" / "b" / "c" / "proxy.txt"; }},
        {absolute.string(), [&](const TFerrolinkCopy&) { return absolute; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.LogFile);
        TSettings settings;
        settings.LogFile = c.LogFile;
        TRunningFerrolink ferrolink(settings, TProcessOptions{work, {}});
        const fs::path expected = c.Expected(ferrolink.Copy);
        ASSERT_TRUE(WaitForLogText(expected, StartedLine + std::to_string(ferrolink.Port)));
        EXPECT_EQ(ferrolink.Stop(), 0);
        // After the stop, the stop line must be in the same file.
        EXPECT_THAT(ReadTextFile(expected), HasSubstr("  Остановка службы"));
    }
}

TEST(ServiceRun, PortTakesTheLow16BitsOfTheSetting)
{
    TSettings settings;
    const std::uint16_t port = FreeTcpPort();
    // The setting is the free port plus 65536, and the program keeps only the low 16 bits. A free
    // port of 40000 is written as 105536 and must be listened on as 40000. The "\r\n" in the
    // awaited line keeps a longer number from matching as a prefix.
    settings.ServerPort = std::to_string(port + 65536);
    // ServerPort is set, so the fixture's own Port is a different, unused free port; the checks
    // use port instead.
    TRunningFerrolink ferrolink(settings);
    ASSERT_TRUE(WaitForLogText(ferrolink.Copy.DefaultLogFile(), StartedLine + std::to_string(port) + "\r\n"));
    EXPECT_GE(ConnectLoopback(port).Fd(), 0);
    EXPECT_EQ(ferrolink.Stop(), 0);
}

TEST(ServiceRun, UnreadableOptionalValuesAreLoggedAtStartAndIgnored)
{
    TSettings settings;
    // Only the first entry is valid. A /33 prefix is out of range for IPv4, and the third is not
    // an address at all.
    settings.AllowedClients = "192.0.2.0/24, 10.0.0.0/33, not-an-address";
    // Each entry is unreadable or out of range. LogMaxSize is valid but is ignored because
    // LogMaxFiles is not set.
    settings.Extra = {"ListenAddress=10.0.0.300", "MaxConnections=0", "IdleTimeout=ten", "ConnectTimeout=0",
                      "NegotiationTimeout=1.5",   "KeepAlive=-1",     "LogMaxSize=10"};
    TRunningFerrolink ferrolink(settings);
    const fs::path logFile = ferrolink.Copy.DefaultLogFile();
    ASSERT_TRUE(WaitForLogText(logFile, StartedLine));
    const std::string text = ReadTextFile(logFile);
    EXPECT_THAT(text, HasSubstr("[DEBUG] AllowedClients: ignored entry: 10.0.0.0/33\r\n"));
    EXPECT_THAT(text, HasSubstr("[DEBUG] AllowedClients: ignored entry: not-an-address\r\n"));
    EXPECT_THAT(text, Not(HasSubstr("ignored entry: 192.0.2.0/24")));
    EXPECT_THAT(text, HasSubstr("[DEBUG] ListenAddress: ignored value: 10.0.0.300\r\n"));
    EXPECT_THAT(text, HasSubstr("[DEBUG] MaxConnections: ignored value: 0\r\n"));
    EXPECT_THAT(text, HasSubstr("[DEBUG] IdleTimeout: ignored value: ten\r\n"));
    EXPECT_THAT(text, HasSubstr("[DEBUG] ConnectTimeout: ignored value: 0\r\n"));
    EXPECT_THAT(text, HasSubstr("[DEBUG] NegotiationTimeout: ignored value: 1.5\r\n"));
    EXPECT_THAT(text, HasSubstr("[DEBUG] KeepAlive: ignored value: -1\r\n"));
    EXPECT_THAT(text, HasSubstr("[DEBUG] LogMaxSize: ignored without LogMaxFiles\r\n"));
    // The bad ListenAddress is ignored, so loopback is still reachable.
    EXPECT_GE(ConnectLoopback(ferrolink.Port).Fd(), 0) << "listens on every address as before";
    EXPECT_EQ(ferrolink.Stop(), 0);
}

// A relayed connection on which each byte sent comes back: with LogEx on, every round trip adds
// two lines to the log.
struct TRelayedPair {
    // Members initialize in declaration order: first the listening target, then a SOCKS connection
    // to its port through the relay, and only then the accept of the relayed side. Reordering the
    // member declarations would try to accept before the connection exists.
    explicit TRelayedPair(std::uint16_t ARelayPort)
        : Target(Listen()), Client(OpenSocksConnection(ARelayPort, LocalPort(Target))), Relayed(Accept(Target))
    {
    }
    // One byte each way; false when it did not arrive.
    bool RoundTrip()
    {
        // Each direction is checked with a single byte, so a connection that stopped relaying in
        // either direction shows up.
        SendAll(Client, "x");
        if (ReceiveExactly(Relayed, 1) != "x")
            return false;
        SendAll(Relayed, "y");
        return ReceiveExactly(Client, 1) == "y";
    }
    TSocket Target;
    TSocket Client;
    TSocket Relayed;
};

TEST(ServiceRun, BoundedLogKeepsItsFilesWithinTheLimitsWhileAReaderHoldsItOpen)
{
    // Each file may exceed 1 MiB by at most one line, which the size check below allows for.
    constexpr std::uintmax_t MiB = 1024 * 1024;
    constexpr std::uintmax_t LongestLine = 1024;
    TSettings settings;
    // With these limits the expected files are the current Log.txt plus Log.txt.1.log and
    // Log.txt.2.log: three files in all.
    settings.Extra = {"LogMaxSize=1", "LogMaxFiles=2"};
    TRunningFerrolink ferrolink(settings);
    const fs::path logFile = ferrolink.Copy.DefaultLogFile();
    ASSERT_TRUE(WaitForLogText(logFile, StartedLine));
    // Another process reading the log, as a field engineer's viewer would.
    TChildProcess reader({"/usr/bin/tail", "-f", logFile.string()}, {});

    // Greetings offering every method but "none": each is refused with a line of about 800 bytes
    // (its hex dump), so well past the limit of three files of 1 MiB takes few clients.
    std::string greeting = {'\x05', '\xFF'};
    // Lists methods 1 to 255 after the 0x05 version and the 0xFF count, so the greeting is 257
    // bytes and offers no method the server accepts.
    for (int method = 1; method <= 0xFF; ++method)
        greeting += static_cast<char>(method);
    // 5000 refusals at roughly 800 bytes each is about 4 million bytes, more than the three 1 MiB
    // files can hold, so rotation happens several times.
    for (int i = 0; i < 5000; ++i) {
        const TSocket client = ConnectLoopback(ferrolink.Port);
        SendAll(client, greeting);
        // The 0x05 0xFF reply is the SOCKS5 "no acceptable method" answer, and waiting for it also
        // paces the loop.
        ASSERT_EQ(ReceiveExactly(client, 2), std::string("\x05\xFF")) << "client " << i;
    }
    // The reader holding the log open must still be running after all the rotations.
    EXPECT_TRUE(reader.Running());
    EXPECT_EQ(ferrolink.Stop(), 0);

    std::vector<std::string> names;
    // Only names beginning with "Log.txt" count; every one of them must stay within 1 MiB plus one
    // line.
    for (const auto& entry : fs::directory_iterator(ferrolink.Copy.Folder())) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("Log.txt"))
            continue;
        names.push_back(name);
        EXPECT_LE(entry.file_size(), MiB + LongestLine) << name;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Log.txt", "Log.txt.1.log", "Log.txt.2.log"}));
    // Logging went on to the end: the stop lines are in the current file.
    EXPECT_THAT(ReadTextFile(logFile), HasSubstr("  Остановка службы"));
}

TEST(ServiceRun, HangUpReopensTheLogAndRereadsAllowedClientsWhileConnectionsRelay)
{
    TSettings settings;
    // LogEx on makes each round trip log "KKT -> (" lines, which later show relaying being logged
    // into the new file.
    settings.LogEx = "1";
    TRunningFerrolink ferrolink(settings);
    const fs::path logFile = ferrolink.Copy.DefaultLogFile();
    ASSERT_TRUE(WaitForLogText(logFile, StartedLine));
    TRelayedPair pair(ferrolink.Port);
    ASSERT_TRUE(pair.RoundTrip());

    // An outside rotation: the file moved away, the settings changed, then a hang-up.
    const fs::path moved = logFile.string() + ".old";
    // After the rename, the program's open handle still points at the moved file, so only a reopen
    // sends lines to a new Log.txt.
    fs::rename(logFile, moved);
    // The settings object still has an empty ServerPort. Filling it keeps the rewritten settings
    // on the port already in use.
    settings.ServerPort = std::to_string(ferrolink.Port);
    settings.AllowedClients = "not-an-address";
    ferrolink.Copy.WriteSettings(settings);
    ferrolink.Process->Signal(SIGHUP);
    ASSERT_TRUE(WaitForLogText(logFile, "Reload: log file reopened")) << ferrolink.Process->Errors();
    EXPECT_TRUE(ferrolink.Process->Running());
    // The ignored-entry line in the new file shows that AllowedClients was reread on the hang-up.
    EXPECT_THAT(ReadTextFile(logFile), HasSubstr("[DEBUG] AllowedClients: ignored entry: not-an-address\r\n"));

    // A snapshot of the moved file, compared at the end to prove nothing more was written there.
    const std::string before = ReadTextFile(moved);
    ASSERT_TRUE(pair.RoundTrip()) << "the relayed connection carries on";
    TRelayedPair another(ferrolink.Port);
    ASSERT_TRUE(another.RoundTrip());
    EXPECT_TRUE(WaitForLogText(logFile, "KKT connected: "));
    EXPECT_TRUE(WaitForLogText(logFile, "KKT -> ("));
    EXPECT_EQ(ReadTextFile(moved), before) << "nothing more goes to the moved file";
    EXPECT_EQ(ferrolink.Stop(), 0);
    EXPECT_THAT(ReadTextFile(logFile), HasSubstr("  Остановка службы"));
}

// The parameter is the signal sent to stop the program.
class ServiceStopSignal : public ::testing::TestWithParam<int> {};

TEST_P(ServiceStopSignal, StopsCleanlyAndClosesLiveConnections)
{
    TRunningFerrolink ferrolink({});
    const fs::path logFile = ferrolink.Copy.DefaultLogFile();
    ASSERT_TRUE(WaitForLogText(logFile, StartedLine));

    // Sets up one live relayed connection and proves both directions with ping and pong before the
    // stop.
    TSocket target = Listen();
    TSocket client = OpenSocksConnection(ferrolink.Port, LocalPort(target));
    ASSERT_GE(client.Fd(), 0);
    TSocket relayed = Accept(target);
    ASSERT_GE(relayed.Fd(), 0);
    SendAll(client, "ping");
    ASSERT_EQ(ReceiveExactly(relayed, 4), "ping");
    SendAll(relayed, "pong");
    ASSERT_EQ(ReceiveExactly(client, 4), "pong");

    EXPECT_EQ(ferrolink.Stop(GetParam()), 0);
    // Stopping must close both sides of the live connection.
    EXPECT_TRUE(PeerClosed(client));
    EXPECT_TRUE(PeerClosed(relayed));
    const auto texts = LogTexts(logFile);
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts.back(), "servicedestroy");
    EXPECT_TRUE(ContainsSequence(texts, {Banner, "  Остановка службы", Banner}));
}

INSTANTIATE_TEST_SUITE_P(Signals, ServiceStopSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& AInfo) { return AInfo.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

TEST(ServiceRun, StartFailureOnAPortInUseIsReportedAndEndsTheProgram)
{
    TSocket occupant = Listen(0, true);
    TSettings settings;
    settings.ServerPort = std::to_string(LocalPort(occupant));
    TFerrolinkCopy copy;
    copy.WriteSettings(settings);

    // With no arguments the program runs as the service. Failing to listen on the occupied port
    // must end it with a non-zero exit.
    const TProcessResult result = copy.Run({});
    EXPECT_NE(result.ExitCode, 0);
    EXPECT_THAT(result.Errors, HasSubstr("Ошибка при запуске службы: "));
    const std::string log = ReadTextFile(copy.DefaultLogFile());
    // The start line is logged before the failure; the started line never is.
    EXPECT_THAT(log, HasSubstr("[DEBUG]   Запуск службы\r\n"));
    EXPECT_THAT(log, Not(HasSubstr(StartedLine)));
}

TEST(ServiceRun, RaisesItsOpenFileLimitToTheHardLimit)
{
    TFerrolinkCopy copy;
    TSettings settings;
    settings.ServerPort = std::to_string(FreeTcpPort());
    copy.WriteSettings(settings);
    // prlimit starts the program with a soft limit of 256 and a hard limit of 4096 open files.
    TChildProcess process({"/usr/bin/prlimit", "--nofile=256:4096", copy.Program().string()}, {});
    ASSERT_TRUE(WaitForLogText(copy.DefaultLogFile(), StartedLine));

    const std::string limits = ReadTextFile("/proc/" + std::to_string(process.Pid()) + "/limits");
    // In /proc/<pid>/limits, both the soft and hard columns must read 4096, showing the soft limit
    // was raised to the hard one.
    EXPECT_TRUE(std::regex_search(limits, std::regex(R"(Max open files +4096 +4096 )"))) << limits;
    process.Signal(SIGTERM);
    EXPECT_EQ(process.Wait(), 0);
}
