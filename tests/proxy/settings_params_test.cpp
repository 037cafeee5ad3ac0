/*
 * Tests of how the server settings are read from and saved to ferrolink.ini. ReadServerParams
 * fills a TServerParamsRec from the first [settings] section, with defaults for what is absent.
 * TServerParams holds setters and UpdateSettings, and its SaveSettings rewrites that section in a
 * fixed key order. LogLimitsFromSettings turns the two log-rotation keys into numbers and error
 * lines. RunInChild lets the failure tests drop privileges or mount a small file system in a
 * forked process, leaving the test process untouched.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <ostream>

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FerrolinkError.h"
#include "ferrolink.Server.Params.h"
#include "settings_test_files.h"

// The expected records name only the fields that differ from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

void PrintTo(const TServerParamsRec& ARec, std::ostream* AOut)
{
    *AOut << "{Port " << ARec.Port << ", Log " << ARec.Log << ", LogEx " << ARec.LogEx << ", LogFileName \""
          << ARec.LogFileName << "\", AllowedClients \"" << ARec.AllowedClients << "\", ListenAddress \""
          << ARec.ListenAddress << "\", MaxConnections \"" << ARec.MaxConnections << "\", IdleTimeout \""
          << ARec.IdleTimeout << "\", ConnectTimeout \"" << ARec.ConnectTimeout << "\", NegotiationTimeout \""
          << ARec.NegotiationTimeout << "\", KeepAlive \"" << ARec.KeepAlive << "\", LogMaxSize \"" << ARec.LogMaxSize
          << "\", LogMaxFiles \"" << ARec.LogMaxFiles << "\"}";
}

namespace {

// The first five fields start with junk, so any field ReadServerParams left untouched would show.
// The expectations below prove it overwrites them, even when there is no file.
TServerParamsRec ReadRec(const std::string& AFileName)
{
    TServerParamsRec rec{.Port = -12345, .Log = true, .LogEx = true, .LogFileName = "junk", .AllowedClients = "junk"};
    ReadServerParams(rec, AFileName);
    return rec;
}

TEST(ReadServerParams, NoFileGivesTheDefaults)
{
    TTempFolder folder;
    // Fields not named keep the record's member defaults, which the empty {} expectations below
    // rely on too.
    const TServerParamsRec expected{.Port = 1080, .Log = false, .LogEx = false, .LogFileName = "Log.txt"};
    EXPECT_EQ(ReadRec(folder.File("ferrolink.ini")), expected);
    EXPECT_EQ(ReadRec(folder.File("missing/ferrolink.ini")), expected);
    EXPECT_EQ(ReadRec(folder.Path().string()), expected) << "a folder in place of the file";
}

TEST(ReadServerParams, ValueRules)
{
    // This line of 100000 bytes sits in another section, far past the 2047-character cut, and must
    // not disturb the keys after it.
    const std::string longLine(100000, 'a');
    // Section and key names match in any case, with outer blanks dropped. A value loses its outer
    // blanks, then one pair of matching quotes. ';' starts a comment only at the start of a line,
    // and the first matching section and key win. Log and LogEx are on for any non-zero integer
    // and off otherwise. ServerPort keeps any int32, even outside the port range, and falls back
    // to 1080 on text that is no integer, as "2000 ; port" shows.
    const struct {
        const char* Name;
        std::string Text;
        TServerParamsRec Expected;
    } cases[] = {
        {"empty file", "", {}},
        {"other section only", "[other]\r\nServerPort=2000\r\nLog=1\r\n", {}},
        {"example file", "[settings]\r\nServerPort=1080\r\nLog=1\r\nLogEx=0\r\nLogFile=Log.txt\r\n", {.Log = true}},
        {"every key",
         "[settings]\nServerPort=2000\nLog=1\nLogEx=1\nLogFile=logs/proxy.txt\nAllowedClients=any\n"
         "listenaddress=127.0.0.1\nMaxConnections=500\nIdleTimeout= 300 \nConnectTimeout=10\n"
         "NegotiationTimeout=15\nkeepalive=0\nLogMaxSize=10\nLogMaxFiles=5\n",
         {.Port = 2000,
          .Log = true,
          .LogEx = true,
          .LogFileName = "logs/proxy.txt",
          .AllowedClients = "any",
          .ListenAddress = "127.0.0.1",
          .MaxConnections = "500",
          .IdleTimeout = "300",
          .ConnectTimeout = "10",
          .NegotiationTimeout = "15",
          .KeepAlive = "0",
          .LogMaxSize = "10",
          .LogMaxFiles = "5"}},

        {"Log=true is no integer", "[settings]\nLog=true\n", {}},
        {"Log=yes is no integer", "[settings]\nLog=yes\n", {}},
        {"Log=2 is on", "[settings]\nLog=2\n", {.Log = true}},
        {"Log=-1 is on", "[settings]\nLog=-1\n", {.Log = true}},
        {"Log=$0 is off", "[settings]\nLog=$0\n", {}},
        {"Log=0x10 is on", "[settings]\nLog=0x10\n", {.Log = true}},
        {"empty Log is off", "[settings]\nLog=\n", {}},
        {"LogEx=1 with Log=0", "[settings]\nLog=0\nLogEx=1\n", {.LogEx = true}},

        {"ServerPort=0x0438", "[settings]\nServerPort=0x0438\n", {.Port = 1080}},
        {"ServerPort=$438", "[settings]\nServerPort=$438\n", {.Port = 1080}},
        {"ServerPort=0X1F90", "[settings]\nServerPort=0X1F90\n", {.Port = 8080}},
        {"ServerPort=$1f90", "[settings]\nServerPort=$1f90\n", {.Port = 8080}},
        {"ServerPort=0", "[settings]\nServerPort=0\n", {.Port = 0}},
        {"ServerPort beyond 16 bits is kept", "[settings]\nServerPort=66616\n", {.Port = 66616}},
        {"negative ServerPort", "[settings]\nServerPort=-1\n", {.Port = -1}},
        {"hex as 32-bit pattern", "[settings]\nServerPort=$FFFFFFFF\n", {.Port = -1}},
        {"hex beyond 32 bits", "[settings]\nServerPort=$100000000\n", {}},
        {"largest decimal", "[settings]\nServerPort=2147483647\n", {.Port = INT_MAX}},
        {"smallest decimal", "[settings]\nServerPort=-2147483648\n", {.Port = INT_MIN}},
        {"decimal beyond 32 bits", "[settings]\nServerPort=2147483648\n", {}},
        {"trailing letters", "[settings]\nServerPort=2000abc\n", {}},
        {"blank inside", "[settings]\nServerPort=2 000\n", {}},
        {"empty ServerPort", "[settings]\nServerPort=\n", {}},
        {"no inline comments", "[settings]\nServerPort=2000 ; port\nLogFile=a;b.txt\n", {.LogFileName = "a;b.txt"}},

        {"names in any case",
         "[SETTINGS]\nserverport=2000\nLOG=1\nlogex=1\nlOgFiLe=x.txt\n",
         {.Port = 2000, .Log = true, .LogEx = true, .LogFileName = "x.txt"}},
        {"blanks around names and values",
         "  [ settings ]  \n  ServerPort   =   2000  \n\tLogFile\t=\t a b \t\n",
         {.Port = 2000, .LogFileName = "a b"}},
        {"double quotes",
         "[settings]\nServerPort=\"2000\"\nLogFile=\"C:\\Logs\\proxy.txt\"\n",
         {.Port = 2000, .LogFileName = "C:\\Logs\\proxy.txt"}},
        {"single quotes keep inner blanks", "[settings]\nLogFile=  ' padded '  \n", {.LogFileName = " padded "}},
        {"quotes that do not match", "[settings]\nLogFile=\"x.txt'\n", {.LogFileName = "\"x.txt'"}},
        {"a lone quote", "[settings]\nLogFile=\"\n", {.LogFileName = "\""}},
        {"empty quotes", "[settings]\nLogFile=\"\"\n", {.LogFileName = ""}},
        {"empty LogFile", "[settings]\nLogFile=\n", {.LogFileName = ""}},

        {"comment lines", "[settings]\n;ServerPort=2000\n   ; Log=1\n", {}},
        {"first key wins", "[settings]\nServerPort=2000\nServerPort=3000\nserverport=4000\n", {.Port = 2000}},
        {"first section wins", "[settings]\nServerPort=2000\n[Settings]\nServerPort=3000\nLog=1\n", {.Port = 2000}},
        {"keys before any section", "ServerPort=2000\nLog=1\n[settings]\nLogEx=1\n", {.LogEx = true}},
        {"keys of the next section", "[settings]\nLog=1\n[other]\nServerPort=2000\n", {.Log = true}},
        {"line without '='", "[settings]\nServerPort\nLog=1\n", {.Log = true}},
        {"byte-order mark", "\xEF\xBB\xBF[settings]\r\nServerPort=2000\r\n", {.Port = 2000}},
        {"very long line", "[other]\nk=" + longLine + "\n[settings]\nServerPort=2000\n", {.Port = 2000}},
        {"no line end at the end", "[settings]\nServerPort=2000", {.Port = 2000}},
    };

    TTempFolder folder;
    const auto file = folder.File("ferrolink.ini");
    for (const auto& c : cases) {
        // Each case replaces the whole file before it is read.
        WriteBytes(file, c.Text);
        EXPECT_EQ(ReadRec(file), c.Expected) << c.Name;
    }
}

TEST(ReadServerParams, LineEndsDoNotMatter)
{
    const std::vector<std::string> lines{"; ferrolink",           "[settings]", "ServerPort=2000", "Log=1",
                                         "LogFile=  proxy.txt  ", "",           "[other]",         "Log=0"};
    const TServerParamsRec expected{.Port = 2000, .Log = true, .LogFileName = "proxy.txt"};

    TTempFolder folder;
    const auto file = folder.File("ferrolink.ini");
    for (const std::string_view variant : {"CR LF", "LF", "mixed"}) {
        std::string text;
        // In the mixed variant even-numbered lines end in CR LF and odd ones in LF, so ";
        // ferrolink" gets CR LF and "[settings]" gets LF.
        for (std::size_t i = 0; i < lines.size(); ++i)
            text += lines[i] + (variant == "CR LF" || (variant == "mixed" && i % 2 == 0) ? "\r\n" : "\n");
        WriteBytes(file, text);
        EXPECT_EQ(ReadRec(file), expected) << variant;
    }
}

// The cut counts characters after the quotes are stripped. The 3000 quoted q's read as 2047 q's,
// not as a quote and 2046 of them. 3000 two-byte letters (6000 bytes) become 2047 letters (4094
// bytes), and with a leading x the cut leaves x and 2046 letters.
TEST(ReadServerParams, StringsAreCutAt2047Characters)
{
    const struct {
        std::string Value;
        std::string Expected;
    } cases[] = {
        {std::string(2046, 'a'), std::string(2046, 'a')},
        {std::string(2047, 'a'), std::string(2047, 'a')},
        {std::string(2048, 'a'), std::string(2047, 'a')},
        {std::string(100000, 'a'), std::string(2047, 'a')},
        {"\"" + std::string(3000, 'q') + "\"", std::string(2047, 'q')},
        // Cyrillic letters take two bytes each; the cut counts characters and splits none.
        {Repeat("ж", 3000), Repeat("ж", 2047)},
        {"x" + Repeat("ж", 3000), "x" + Repeat("ж", 2046)},
    };

    TTempFolder folder;
    const auto file = folder.File("ferrolink.ini");
    for (const auto& c : cases) {
        // Log=1 on the next line proves the rest of a long line is skipped rather than read as a
        // new line.
        WriteBytes(file, std::string(Utf8Bom) + "[settings]\r\nLogFile=" + c.Value + "\r\nLog=1\r\n");
        const auto rec = ReadRec(file);
        EXPECT_EQ(rec.LogFileName, c.Expected) << "value of " << c.Value.size() << " bytes";
        EXPECT_TRUE(rec.Log) << "the key after the long line";
    }
}

// SaveSettings always writes the first four keys in this order, even with their default values. An
// optional key is added only when its text is not empty, here AllowedClients and then IdleTimeout.
TEST(SaveSettings, NewFileHoldsTheKeysInOrder)
{
    TTempFolder folder;
    const auto file = folder.File("ferrolink.ini");

    TServerParams params(file);
    params.SaveSettings();
    EXPECT_EQ(ReadBytes(file), "[settings]\r\nServerPort=1080\r\nLog=0\r\nLogEx=0\r\nLogFile=Log.txt\r\n");

    params.SetServerPort(2000);
    params.SetLogEnabled(true);
    params.SetAllowedClients("10.0.0.0/8, any");
    params.SetIdleTimeout("60");
    params.SaveSettings();
    EXPECT_EQ(ReadBytes(file), "[settings]\r\nServerPort=2000\r\nLog=1\r\nLogEx=0\r\nLogFile=Log.txt\r\n"
                               "AllowedClients=10.0.0.0/8, any\r\nIdleTimeout=60\r\n");
}

TEST(SaveSettings, ReadsBackWhatItWrote)
{
    // Each record, saved and read back, must come back equal. The records hold ports outside the
    // port range, empty strings, outer blanks, quotes and semicolons in text, and text fields that
    // are no numbers.
    const TServerParamsRec cases[] = {
        {},
        {.Port = 0, .Log = true, .LogEx = true, .LogFileName = "", .AllowedClients = "192.0.2.0/24"},
        {.Port = -70000, .Log = false, .LogEx = true, .LogFileName = " blanks around.txt ", .AllowedClients = ""},
        {.Port = INT_MIN,
         .Log = true,
         .LogEx = false,
         .LogFileName = "\"quoted\"",
         .AllowedClients = "'x'",
         .ListenAddress = "::1",
         .MaxConnections = "0x10",
         .IdleTimeout = "junk",
         .ConnectTimeout = "5",
         .NegotiationTimeout = "$A",
         .KeepAlive = "0",
         .LogMaxSize = "1",
         .LogMaxFiles = "x"},
        {.Port = INT_MAX, .Log = true, .LogEx = true, .LogFileName = "C:\\Журнал\\прокси;1.txt"},
    };
    TTempFolder folder;
    const auto file = folder.File("ferrolink.ini");
    for (const auto& c : cases) {
        // A fresh TServerParams per case saves over the file the previous case left.
        TServerParams params(file);
        params.SetServerPort(c.Port);
        params.SetLogEnabled(c.Log);
        params.SetLogEx(c.LogEx);
        params.SetLogFileName(c.LogFileName);
        params.SetAllowedClients(c.AllowedClients);
        params.SetListenAddress(c.ListenAddress);
        params.SetMaxConnections(c.MaxConnections);
        params.SetIdleTimeout(c.IdleTimeout);
        params.SetConnectTimeout(c.ConnectTimeout);
        params.SetNegotiationTimeout(c.NegotiationTimeout);
        params.SetKeepAlive(c.KeepAlive);
        params.SetLogMaxSize(c.LogMaxSize);
        params.SetLogMaxFiles(c.LogMaxFiles);
        params.SaveSettings();
        EXPECT_EQ(ReadRec(file), c);
    }
}

TEST(LogLimits, BothKeysOrNoRotationWithBadValuesNamed)
{
    // Rotation is on only when both keys are present and both values are accepted, hexadecimal
    // included. Otherwise both limits are zero, and each key that stands alone or holds a value
    // such as 0, -2 or "10 MiB" gets its own error line. A bad LogMaxSize alone is named, yet it
    // still turns rotation off.
    const struct {
        const char* Name;
        TServerParamsRec Rec;
        std::int32_t Size, Files;
        std::vector<std::string> Errors;
    } cases[] = {
        {"absent: the log grows as it always has", {}, 0, 0, {}},
        {"as shipped", {.LogMaxSize = "10", .LogMaxFiles = "5"}, 10, 5, {}},
        {"hexadecimal, the smallest", {.LogMaxSize = "0x1", .LogMaxFiles = "$1"}, 1, 1, {}},
        {"size alone", {.LogMaxSize = "10"}, 0, 0, {"LogMaxSize: ignored without LogMaxFiles"}},
        {"files alone", {.LogMaxFiles = "5"}, 0, 0, {"LogMaxFiles: ignored without LogMaxSize"}},
        {"out of range",
         {.LogMaxSize = "0", .LogMaxFiles = "-2"},
         0,
         0,
         {"LogMaxSize: ignored value: 0", "LogMaxFiles: ignored value: -2"}},
        {"one unreadable", {.LogMaxSize = "10 MiB", .LogMaxFiles = "5"}, 0, 0, {"LogMaxSize: ignored value: 10 MiB"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> errors;
        const TLogLimits limits = LogLimitsFromSettings(c.Rec, errors);
        EXPECT_EQ(limits.MaxFileSizeMiB, c.Size);
        EXPECT_EQ(limits.MaxFileCount, c.Files);
        // The whole list is compared, so each message must appear once and in this order.
        EXPECT_EQ(errors, c.Errors);
    }
}

TEST(SaveSettings, KeepsTheOtherSectionsAndLines)
{
    TTempFolder folder;
    const auto file = folder.File("ferrolink.ini");
    // Hand-written text surrounds two copies of the settings section, one spelled Settings and one
    // SETTINGS.
    WriteBytes(file, "; written by hand\n"
                     "[before]\n"
                     "A = 1 ; not a comment\n"
                     "\n"
                     "[Settings]\n"
                     "ServerPort=5\n"
                     "Stale=x\n"
                     "\n"
                     "[after]\n"
                     "B=2\n"
                     "[SETTINGS]\n"
                     "Log=1\n");

    TServerParams params(file);
    params.UpdateSettings();
    EXPECT_EQ(params.ServerPort(), 5);
    EXPECT_FALSE(params.LogEnabled()) << "only the first section counts";
    params.SetLogEx(true);
    // Saving rewrites the first copy as [settings] in its fixed key order. It drops Stale, keeps
    // the blank line that ended the section and removes the later SETTINGS copy with its Log=1.
    // The other lines, the ';' after A = 1 included, are unchanged but for CR LF.
    params.SaveSettings();

    EXPECT_EQ(ReadBytes(file), "; written by hand\r\n"
                               "[before]\r\n"
                               "A = 1 ; not a comment\r\n"
                               "\r\n"
                               "[settings]\r\n"
                               "ServerPort=5\r\n"
                               "Log=0\r\n"
                               "LogEx=1\r\n"
                               "LogFile=Log.txt\r\n"
                               "\r\n"
                               "[after]\r\n"
                               "B=2\r\n");
}

// Runs ABody in a child process, which may drop its privileges or change its mounts, and returns
// what the body reported: empty for success, "skip: ..." when the case cannot be set up here,
// otherwise what went wrong.
std::string RunInChild(const std::function<std::string()>& ABody)
{
    int channel[2];
    if (pipe(channel) != 0)
        return "pipe() failed";
    // The forked child shares no memory with the test process, so what it does to its privileges
    // or mounts stays with it. Only the report comes back, through the pipe.
    const pid_t child = fork();
    if (child < 0)
        return "fork() failed";
    if (child == 0) {
        close(channel[0]);
        std::string report;
        try {
            report = ABody();
        } catch (const std::exception& e) {
            report = std::string("unexpected error: ") + e.what();
        }
        // write may take only part of the report, so the loop goes on from where it stopped and
        // gives up on an error.
        for (std::size_t done = 0; done < report.size();) {
            const auto written = write(channel[1], report.data() + done, report.size() - done);
            if (written <= 0)
                break;
            done += static_cast<std::size_t>(written);
        }
        // _exit ends the child without running the exit handlers it inherited from the test
        // process.
        _exit(0);
    }
    // The parent must close its write end, or the read loop below would never see end of file,
    // which comes only once the child's end closes at its exit.
    close(channel[1]);
    std::string report;
    char chunk[512];
    for (ssize_t got; (got = read(channel[0], chunk, sizeof chunk)) > 0;)
        report.append(chunk, static_cast<std::size_t>(got));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal, or one ending with a non-zero code, yields this message instead
    // of its report.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child process ended abnormally";
    return report;
}

// The error SaveSettings raises for AFile with port 2000, or a description of its absence.
std::string SaveError(const std::string& AFile, const std::string& ALogFileName = "Log.txt")
{
    TServerParams params(AFile);
    params.SetServerPort(2000);
    params.SetLogFileName(ALogFileName);
    try {
        params.SaveSettings();
    } catch (const EFerrolinkError& e) {
        return e.what();
    }
    return "no error raised";
}

// The old content uses LF line ends. After a failed save the file must still hold these exact
// bytes.
constexpr std::string_view OldText = "[other]\nA=1\n[settings]\nServerPort=1234\n";

TEST(SaveSettings, TargetThatCannotBeWrittenRaises)
{
    TTempFolder folder;
    const auto file = folder.File("ferrolink.ini");

    WriteBytes(file, OldText);
    // Owner and group may only read the file. Here the message says the file is read-only, while a
    // missing folder gives the system's error text.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    EXPECT_EQ(SaveError(file), "Cannot write the file \"" + file + "\": the file is read-only");
    EXPECT_EQ(ReadBytes(file), OldText);

    const auto inMissingFolder = folder.File("missing/ferrolink.ini");
    EXPECT_EQ(SaveError(inMissingFolder),
              "Cannot write the file \"" + inMissingFolder + "\": No such file or directory");

    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"ferrolink.ini"}) << "no temporary file is left behind";
}

TEST(SaveSettings, FolderThatCannotBeWrittenLeavesTheOldFile)
{
    TTempFolder folder;
    const auto file = folder.File("ferrolink.ini");
    WriteBytes(file, OldText);
    // The folder loses its write permission while the file keeps its own, so the refusal comes
    // from the folder. The message still names the file.
    std::filesystem::permissions(folder.Path(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                     std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                     std::filesystem::perms::others_read | std::filesystem::perms::others_exec);

    // Supplementary groups and the group id change first, because once the user id is no longer
    // root neither may change.
    const auto report = RunInChild([&]() -> std::string {
        // Permissions do not hold back root, so the child writes as the unprivileged user.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            return "skip: cannot become an unprivileged user";
        const auto error = SaveError(file);
        const auto expected = "Cannot write the file \"" + file + "\": Permission denied";
        return error == expected ? "" : "raised \"" + error + "\", expected \"" + expected + "\"";
    });
    if (report.starts_with("skip: "))
        GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
    // The child shares the file system with the parent, so the parent checks the file after the
    // child is gone.
    EXPECT_EQ(ReadBytes(file), OldText);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"ferrolink.ini"});
}

TEST(SaveSettings, FullDiskLeavesTheOldFile)
{
    TTempFolder folder;
    // unshare gives the child its own mount namespace. Making / recursively private keeps the new
    // mount from reaching the test process, and the 64 KiB tmpfs covers the temporary folder only
    // in the child.
    const auto report = RunInChild([&]() -> std::string {
        // A small file system of the child's own, filled by the new file.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", folder.Path().c_str(), "tmpfs", 0, "size=64k") != 0)
            return "skip: cannot mount a file system here (needs root)";
        const auto file = folder.File("ferrolink.ini");
        WriteBytes(file, OldText);
        // A 1 MiB log file name makes the new file far larger than the 64 KiB file system. The
        // whole name is written, though a read would cut it at 2047 characters.
        const auto error = SaveError(file, std::string(1024 * 1024, 'x'));
        const auto expected = "Cannot write the file \"" + file + "\": No space left on device";
        if (error != expected)
            return "raised \"" + error + "\", expected \"" + expected + "\"";
        // The old file lives on the small file system too; it was written there just before the
        // save.
        if (ReadBytes(file) != OldText)
            return "the old file changed";
        if (folder.Entries() != std::vector<std::string>{"ferrolink.ini"})
            return "the temporary file was left behind";
        return "";
    });
    if (report.starts_with("skip: "))
        GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
}

} // namespace
