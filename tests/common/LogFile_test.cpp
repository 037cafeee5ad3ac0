/*
 * Checks TLogFile: its defaults, when it opens, creates, releases and changes its file, the text
 * of each kind of line, and that lines from many threads arrive whole and in order. The
 * LogFileTest fixture gives each test a temporary folder and its own TLogFile. OpenLog points the
 * log at a file in that folder and enables it, and WriteEveryKind calls every writing overload
 * once. The tests read each file back from disk and compare the line texts that LogTexts takes
 * from it.
 */
#include "log/LogFile.h"
#include "platform/ThreadId.h"

#include "LogTestSupport.h"
#include "TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <functional>
#include <regex>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class LogFileTest : public ::testing::Test {
protected:
    void OpenLog(const std::string& AName)
    {
        Log.SetFileName(Dir / AName);
        Log.SetEnabled(true);
    }

    // Used where a test expects nothing to be written, or no exception, whatever kind of line is
    // written.
    void WriteEveryKind()
    {
        Log.Trace("t");
        Log.Debug("d");
        Log.Info("i");
        Log.Warning("w");
        Log.Error("e");
        Log.Critical("c");
        Log.Error("e", std::runtime_error("x"));
        Log.Info("i", {1});
        Log.Debug("d", {}, 2);
    }

    TTempDir Dir;
    TLogFile Log;
};

TEST_F(LogFileTest, StartsWithoutFileSwitchedOffAndWithoutLimits)
{
    EXPECT_FALSE(Log.Enabled());
    EXPECT_EQ(Log.FileName(), "");
    EXPECT_EQ(Log.MaxFileSize(), 0);
    EXPECT_EQ(Log.MaxFileCount(), 0);
}

TEST_F(LogFileTest, DisabledWritesNothingAndCreatesNoFolder)
{
    // A file name in a missing subfolder, while disabled, must not create that subfolder.
    Log.SetFileName(Dir / "sub/log.txt");
    WriteEveryKind();
    EXPECT_FALSE(PathExists(Dir / "sub"));
    EXPECT_THAT(FolderEntries(Dir.Path()), IsEmpty());
}

TEST_F(LogFileTest, EnabledWithoutFileNameWritesNothing)
{
    // With no file name, nothing may appear even in the current folder.
    TCurrentDirGuard InDir(Dir.Path());
    Log.SetEnabled(true);
    WriteEveryKind();
    EXPECT_THAT(FolderEntries(Dir.Path()), IsEmpty());
}

TEST_F(LogFileTest, BareFileNameIsOpenedInTheCurrentFolder)
{
    {
        // The log is switched off before the guard restores the folder, so the bare name is opened
        // while the test folder is current and closed before the check.
        TCurrentDirGuard InDir(Dir.Path());
        Log.SetFileName("bare.log");
        Log.SetEnabled(true);
        Log.Info("here");
        Log.SetEnabled(false);
    }
    EXPECT_THAT(LogTexts(ReadFileBytes(Dir / "bare.log")), ElementsAre("[ INFO] here"));
}

TEST_F(LogFileTest, CreatesAMissingLastFolderLevel)
{
    OpenLog("new/log.txt");
    Log.Info("first");
    EXPECT_THAT(LogTexts(ReadFileBytes(Dir / "new/log.txt")), ElementsAre("[ INFO] first"));
}

TEST_F(LogFileTest, CreatesNoDeeperFoldersAndRetriesOnTheNextLine)
{
    // Two missing levels: no folder is made and the line is lost. Once "a" exists, the next line
    // opens the file, so every write tries to open again.
    OpenLog("a/b/log.txt");
    Log.Info("lost");
    EXPECT_FALSE(PathExists(Dir / "a"));

    ASSERT_EQ(mkdir((Dir / "a").c_str(), 0755), 0);
    Log.Info("kept");
    EXPECT_THAT(LogTexts(ReadFileBytes(Dir / "a/b/log.txt")), ElementsAre("[ INFO] kept"));
}

TEST_F(LogFileTest, AppendsToExistingContentWithCrLfLineEnds)
{
    WriteFileBytes(Dir / "log.txt", "earlier\r\n");
    OpenLog("log.txt");
    Log.Info("one");
    Log.Info("two");

    const std::string Content = ReadFileBytes(Dir / "log.txt");
    ASSERT_TRUE(Content.starts_with("earlier\r\n"));
    // substr(9) skips the 9 bytes of "earlier\r\n" that were there before.
    EXPECT_THAT(LogTexts(Content.substr(9)), ElementsAre("[ INFO] one", "[ INFO] two"));
}

TEST_F(LogFileTest, FileNameChangeSendsLaterLinesToTheNewFile)
{
    OpenLog("first.log");
    Log.Info("one");
    EXPECT_EQ(OpenDescriptorsFor(Dir / "first.log"), 1);

    // The old file's descriptor is closed by SetFileName itself, before any further line is
    // written.
    Log.SetFileName(Dir / "second.log");
    EXPECT_EQ(OpenDescriptorsFor(Dir / "first.log"), 0);
    Log.Info("two");

    EXPECT_THAT(LogTexts(ReadFileBytes(Dir / "first.log")), ElementsAre("[ INFO] one"));
    EXPECT_THAT(LogTexts(ReadFileBytes(Dir / "second.log")), ElementsAre("[ INFO] two"));
}

TEST_F(LogFileTest, SettingTheSameFileNameKeepsTheFileOpen)
{
    OpenLog("log.txt");
    Log.Info("one");
    // Setting the same name and enabling again must not open a second descriptor.
    Log.SetFileName(Dir / "log.txt");
    Log.SetEnabled(true);
    EXPECT_EQ(OpenDescriptorsFor(Dir / "log.txt"), 1);
}

TEST_F(LogFileTest, DisablingReleasesTheFileAndEnablingOpensItAgain)
{
    OpenLog("log.txt");
    Log.Info("one");
    Log.SetEnabled(false);
    EXPECT_EQ(OpenDescriptorsFor(Dir / "log.txt"), 0);
    Log.Info("lost");

    // The rename shows that enabling opens the file by its name again: old lines stay in
    // moved.txt, and the new line goes to a new log.txt.
    ASSERT_EQ(rename((Dir / "log.txt").c_str(), (Dir / "moved.txt").c_str()), 0);
    Log.SetEnabled(true);
    Log.Info("two");

    EXPECT_THAT(LogTexts(ReadFileBytes(Dir / "moved.txt")), ElementsAre("[ INFO] one"));
    EXPECT_THAT(LogTexts(ReadFileBytes(Dir / "log.txt")), ElementsAre("[ INFO] two"));
}

TEST_F(LogFileTest, DestructionClosesTheFile)
{
    {
        TLogFile Local;
        Local.SetFileName(Dir / "log.txt");
        Local.SetEnabled(true);
        Local.Info("one");
        EXPECT_EQ(OpenDescriptorsFor(Dir / "log.txt"), 1);
    }
    EXPECT_EQ(OpenDescriptorsFor(Dir / "log.txt"), 0);
}

TEST_F(LogFileTest, AFileThatCannotBeOpenedLosesLinesQuietly)
{
    // A folder in the file's place means the file cannot be opened; the writes must not throw, and
    // a later name change must work.
    ASSERT_EQ(mkdir((Dir / "folder.log").c_str(), 0755), 0);
    OpenLog("folder.log");
    EXPECT_NO_THROW(WriteEveryKind());

    Log.SetFileName(Dir / "log.txt");
    Log.Info("after");
    EXPECT_THAT(LogTexts(ReadFileBytes(Dir / "log.txt")), ElementsAre("[ INFO] after"));
}

TEST_F(LogFileTest, EachOperationWritesItsTagAndText)
{
    struct TCase {
        std::function<void(TLogFile&)> Write;
        std::string Text;
    };
    // Each tag is five characters wide. Arguments are listed in parentheses, with strings in
    // single quotes, booleans as True and False, and a null as NULL. A control character is
    // written as #$09 outside the quotes, and a result follows '='; an empty list still writes
    // "()".
    const std::vector<TCase> Cases = {
        {[](TLogFile& L) { L.Trace("data"); }, "[TRACE] data"},
        {[](TLogFile& L) { L.Debug("data"); }, "[DEBUG] data"},
        {[](TLogFile& L) { L.Info("data"); }, "[ INFO] data"},
        {[](TLogFile& L) { L.Warning("data"); }, "[ WARN] data"},
        {[](TLogFile& L) { L.Error("data"); }, "[ERROR] data"},
        {[](TLogFile& L) { L.Critical("data"); }, "[ CRIT] data"},
        {[](TLogFile& L) { L.Error("failed:", std::runtime_error("boom")); }, "[ERROR] failed: boom"},
        {[](TLogFile& L) {
             L.Info("f", {1, "a"});
         },
         "[ INFO] f(1, 'a')"},
        {[](TLogFile& L) {
             L.Trace("f", {true, false});
         },
         "[TRACE] f(True, False)"},
        {[](TLogFile& L) { L.Error("f", {TLogNull{}}); }, "[ERROR] f(NULL)"},
        {[](TLogFile& L) { L.Debug("f", {}); }, "[DEBUG] f()"},
        {[](TLogFile& L) { L.Debug("f", TVariantArray{}); }, "[DEBUG] f()"},
        {[](TLogFile& L) {
             L.Debug("f", TVariantArray{-3, "x\ty"});
         },
         "[DEBUG] f(-3, 'x'#$09'y')"},
        {[](TLogFile& L) { L.Debug("f", 5); }, "[DEBUG] f=5"},
        {[](TLogFile& L) { L.Debug("f", "r"); }, "[DEBUG] f='r'"},
        {[](TLogFile& L) { L.Debug("f", {2.5}, TLogNull{}); }, "[DEBUG] f(2.5)=NULL"},
        {[](TLogFile& L) { L.Debug("f", {}, std::string("")); }, "[DEBUG] f()=''"},
        {[](TLogFile& L) { L.Info("Привет"); }, "[ INFO] Привет"},
    };
    OpenLog("log.txt");
    std::vector<std::string> Expected;
    for (const auto& Case : Cases) {
        Case.Write(Log);
        Expected.push_back(Case.Text);
    }
    EXPECT_EQ(LogTexts(ReadFileBytes(Dir / "log.txt")), Expected);
}

TEST_F(LogFileTest, LineHeaderCarriesTheWritingThread)
{
    OpenLog("log.txt");
    std::uint64_t WriterId = 0;
    std::thread Writer([&] {
        WriterId = platform::CurrentThreadId();
        Log.Info("from writer");
    });
    Writer.join();

    const std::string Content = ReadFileBytes(Dir / "log.txt");
    std::smatch Match;
    // The thread id sits in brackets just before the level tag, padded with zeros to eight digits.
    ASSERT_TRUE(std::regex_search(Content, Match, std::regex(R"(\] \[(\d+)\] \[ INFO\] from writer)")));
    EXPECT_EQ(Match[1].str(), fmt::format("{:08d}", WriterId));
}

// Many threads, lines of many lengths: every line arrives whole and each thread's lines keep
// their order.
TEST_F(LogFileTest, LinesFromManyThreadsNeverInterleave)
{
    constexpr int Threads = 8;
    constexpr int LinesPerThread = 400;
    OpenLog("log.txt");
    std::vector<std::thread> Writers;
    for (int T = 0; T < Threads; ++T) {
        Writers.emplace_back([this, T] {
            for (int N = 0; N < LinesPerThread; ++N)
                Log.Info(fmt::format("t{} n{} {}", T, N, std::string(static_cast<std::size_t>(N % 97), 'z')));
        });
    }
    for (auto& Writer : Writers)
        Writer.join();

    const std::regex Text(R"(\[ INFO\] t(\d+) n(\d+) (z*))");
    std::vector<int> Next(Threads, 0);
    for (const auto& Line : LogTexts(ReadFileBytes(Dir / "log.txt"))) {
        std::smatch Match;
        ASSERT_TRUE(std::regex_match(Line, Match, Text)) << Line;
        const int T = std::stoi(Match[1]);
        const int N = std::stoi(Match[2]);
        // Each thread's lines must arrive in the order it wrote them, with no gaps.
        ASSERT_EQ(N, Next[static_cast<std::size_t>(T)]) << "thread " << T;
        EXPECT_EQ(Match[3].length(), N % 97);
        ++Next[static_cast<std::size_t>(T)];
    }
    // Each thread must have delivered all 400 lines.
    EXPECT_EQ(Next, std::vector<int>(Threads, LinesPerThread));
}

// Each of the eight threads must see the same address. The checks of the starting state assume
// that no earlier code in the program enabled the global log or gave it a name.
TEST(GlobalLogFile, IsOneInstanceForAllThreadsAndStartsSwitchedOff)
{
    std::vector<TLogFile*> Seen(8, nullptr);
    std::vector<std::thread> Threads;
    for (std::size_t I = 0; I < Seen.size(); ++I)
        Threads.emplace_back([&Seen, I] { Seen[I] = &GlobalLogFile(); });
    for (auto& Thread : Threads)
        Thread.join();
    for (TLogFile* Log : Seen)
        EXPECT_EQ(Log, &GlobalLogFile());
    EXPECT_FALSE(GlobalLogFile().Enabled());
    EXPECT_EQ(GlobalLogFile().FileName(), "");
}

} // namespace
