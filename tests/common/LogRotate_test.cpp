/*
 * Tests size-based rotation of TLogFile in a new temporary folder per test. The fixture names the
 * log and its numbered files F.N.log, can fill the log to an exact size before it is opened, and
 * opens it with a size limit in mebibytes and a file count. The cases show that rotation needs
 * both limits non-zero, happens only after a line takes the file past the limit, shifts the
 * numbered files, and stops when a name cannot be cleared. A final test writes from several
 * threads across rotations and checks that every line survives exactly once.
 */
#include "log/LogFile.h"
#include "log/LogFileIo.h"

#include "LogTestSupport.h"
#include "TestFiles.h"
#include "TestTables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <ostream>
#include <set>
#include <sys/stat.h>
#include <thread>

using ::testing::ElementsAre;

namespace {

constexpr std::size_t Mebibyte = 1048576;

class LogRotateTest : public ::testing::Test {
protected:
    // For example, Numbered(2) gives ".../log.txt.2.log".
    std::string F() const { return Dir / "log.txt"; }
    std::string Numbered(int ANumber) const { return fmt::format("{}.{}.log", F(), ANumber); }

    // Brings the log file to exactly ASize bytes before the log opens it.
    void Prefill(std::size_t ASize) { WriteFileBytes(F(), std::string(ASize, 'x')); }

    void OpenLog(std::int32_t AMaxFileSize, std::int32_t AMaxFileCount)
    {
        Log.SetFileName(F());
        Log.SetMaxFileSize(AMaxFileSize);
        Log.SetMaxFileCount(AMaxFileCount);
        Log.SetEnabled(true);
    }

    // Bytes one Info(AText) line takes when written from this thread.
    std::size_t LineLength(const std::string& AText)
    {
        // A separate log measures the real length of a line, header and CR LF included; the thread
        // id in the header is why the length holds only for this thread.
        TLogFile Probe;
        Probe.SetFileName(Dir / "probe.txt");
        Probe.SetEnabled(true);
        Probe.Info(AText);
        Probe.SetEnabled(false);
        const std::size_t Length = ReadFileBytes(Dir / "probe.txt").size();
        // Removed so the folder listings in the tests show only the log's own files.
        std::remove((Dir / "probe.txt").c_str());
        return Length;
    }

    TTempDir Dir;
    TLogFile Log;
};

TEST_F(LogRotateTest, SizeLimitWithoutFileCountLetsTheFileGrow)
{
    Prefill(Mebibyte);
    OpenLog(1, 0);
    Log.Info("one");
    Log.Info("two");

    const std::string Content = ReadFileBytes(F());
    EXPECT_GT(Content.size(), Mebibyte);
    EXPECT_THAT(LogTexts(Content.substr(Mebibyte)), ElementsAre("[ INFO] one", "[ INFO] two"));
    EXPECT_THAT(FolderEntries(Dir.Path()), ElementsAre("log.txt"));
}

TEST_F(LogRotateTest, FileCountWithoutSizeLimitNeverRotates)
{
    Prefill(3 * Mebibyte);
    OpenLog(0, 2);
    Log.Info("one");
    EXPECT_THAT(FolderEntries(Dir.Path()), ElementsAre("log.txt"));
}

TEST_F(LogRotateTest, RotatesOnlyOnceTheFileIsLargerThanTheLimit)
{
    // Prefilled to leave room for exactly one line: the first brings the file to 1 MiB and stays,
    // the second takes it to Mebibyte + Line bytes and it moves to .1.log.
    const std::size_t Line = LineLength("line");
    Prefill(Mebibyte - Line);
    OpenLog(1, 2);

    Log.Info("line"); // exactly at the limit
    EXPECT_THAT(FolderEntries(Dir.Path()), ElementsAre("log.txt"));

    Log.Info("line"); // beyond it: completed first, then rotated
    EXPECT_THAT(FolderEntries(Dir.Path()), ElementsAre("log.txt", "log.txt.1.log"));
    EXPECT_EQ(ReadFileBytes(Numbered(1)).size(), Mebibyte + Line);
    EXPECT_EQ(ReadFileBytes(F()), "");
}

struct TRotationCase {
    std::string Name;
    int Count;
    std::set<int> Existing; // numbered old files present before the rotation
};

void PrintTo(const TRotationCase& ACase, std::ostream* AOut)
{
    *AOut << ACase.Name;
}

class LogRotationTable : public LogRotateTest, public ::testing::WithParamInterface<TRotationCase> {};

// The file over the limit becomes F.1.log, every F.i.log below the count moves to F.(i+1).log, the
// oldest and the bare F.N are deleted, files beyond the count stay, and a new F is started.
TEST_P(LogRotationTable, ShiftsTheNumberedFiles)
{
    const TRotationCase& Case = GetParam();
    for (const int I : Case.Existing)
        WriteFileBytes(Numbered(I), fmt::format("old {}", I));
    // The bare "log.txt.N" without ".log" also has to be gone after the rotation.
    WriteFileBytes(fmt::format("{}.{}", F(), Case.Count), "bare");
    // A file numbered beyond the count must be left alone.
    WriteFileBytes(Numbered(Case.Count + 1), "beyond");
    Prefill(Mebibyte);
    OpenLog(1, Case.Count);

    Log.Info("over");

    const std::string Rotated = ReadFileBytes(Numbered(1));
    ASSERT_EQ(Rotated.substr(0, Mebibyte), std::string(Mebibyte, 'x'));
    EXPECT_THAT(LogTexts(Rotated.substr(Mebibyte)), ElementsAre("[ INFO] over"));
    for (int I = 1; I < Case.Count; ++I) {
        if (Case.Existing.count(I))
            EXPECT_EQ(ReadFileBytes(Numbered(I + 1)), fmt::format("old {}", I)) << "old file " << I;
        else
            EXPECT_FALSE(PathExists(Numbered(I + 1))) << "no old file " << I;
    }
    EXPECT_FALSE(PathExists(fmt::format("{}.{}", F(), Case.Count)));
    EXPECT_EQ(ReadFileBytes(Numbered(Case.Count + 1)), "beyond");
    EXPECT_EQ(ReadFileBytes(F()), "");

    Log.Info("next");
    EXPECT_THAT(LogTexts(ReadFileBytes(F())), ElementsAre("[ INFO] next"));
}

INSTANTIATE_TEST_SUITE_P(
    Counts, LogRotationTable,
    ::testing::Values(TRotationCase{"OneKeptNoneOld", 1, {}}, TRotationCase{"OneKeptOneOld", 1, {1}},
                      TRotationCase{"TwoKeptNoneOld", 2, {}}, TRotationCase{"TwoKeptTwoOld", 2, {1, 2}},
                      TRotationCase{"ThreeKeptThreeOld", 3, {1, 2, 3}}, TRotationCase{"ThreeKeptOnlySecondOld", 3, {2}},
                      TRotationCase{"ThreeKeptFirstAndLastOld", 3, {1, 3}}),
    TCaseName());

// A name that can be neither deleted nor replaced blocks the rotation: the log then keeps
// appending to its file.
TEST_F(LogRotateTest, BlockedRotationKeepsAppendingToTheCurrentFile)
{
    // A folder named log.txt.1.log can be neither deleted nor replaced by a renamed file.
    ASSERT_EQ(mkdir(Numbered(1).c_str(), 0755), 0);
    WriteFileBytes(Numbered(1) + "/inside", "kept");
    Prefill(Mebibyte);
    OpenLog(1, 1);

    Log.Info("one");
    Log.Info("two");

    const std::string Content = ReadFileBytes(F());
    ASSERT_GT(Content.size(), Mebibyte);
    EXPECT_THAT(LogTexts(Content.substr(Mebibyte)), ElementsAre("[ INFO] one", "[ INFO] two"));
    EXPECT_EQ(ReadFileBytes(Numbered(1) + "/inside"), "kept");
}

TEST_F(LogRotateTest, RenameNeverReplacesAnExistingFile)
{
    WriteFileBytes(Dir / "from", "from");
    WriteFileBytes(Dir / "to", "to");
    // A failed rename leaves both files as they were.
    EXPECT_FALSE(logfile_io::RenameFile(Dir / "from", Dir / "to"));
    EXPECT_EQ(ReadFileBytes(Dir / "from"), "from");
    EXPECT_EQ(ReadFileBytes(Dir / "to"), "to");

    EXPECT_TRUE(logfile_io::RenameFile(Dir / "from", Dir / "free"));
    EXPECT_EQ(ReadFileBytes(Dir / "free"), "from");
    EXPECT_FALSE(PathExists(Dir / "from"));
}

// Rotation under load: no line is lost or cut, whichever thread's write triggers the rotation.
TEST_F(LogRotateTest, ConcurrentWritersAcrossRotations)
{
    constexpr int Threads = 4;
    constexpr int LinesPerThread = 2000;
    // 8000 lines of roughly 250 bytes come to about 2 MB, so a couple of rotations, well below the
    // ten files kept.
    OpenLog(1, 10);
    std::vector<std::thread> Writers;
    for (int T = 0; T < Threads; ++T) {
        Writers.emplace_back([this, T] {
            for (int N = 0; N < LinesPerThread; ++N)
                Log.Info(fmt::format("t{} n{} {}", T, N, std::string(200, 'z')));
        });
    }
    for (auto& Writer : Writers)
        Writer.join();
    Log.SetEnabled(false);

    // A tenth file could mean the oldest one was already deleted with its lines, and then the
    // count check below would mean nothing.
    ASSERT_FALSE(PathExists(Numbered(10))) << "more rotations than the test expects";
    std::set<std::pair<int, int>> Seen;
    int Rotated = 0;
    for (const auto& Name : FolderEntries(Dir.Path())) {
        const std::string Content = ReadFileBytes(Dir / Name);
        if (Name != "log.txt") {
            ++Rotated;
            // Each rotated file went past the limit before it was moved.
            EXPECT_GT(Content.size(), Mebibyte) << Name;
        }
        for (const auto& Text : LogTexts(Content)) {
            int T = -1;
            int N = -1;
            ASSERT_EQ(std::sscanf(Text.c_str(), "[ INFO] t%d n%d", &T, &N), 2) << Text;
            // Each pair of thread and number is seen once; together with the total count below,
            // this shows no line was lost or written twice.
            EXPECT_TRUE(Seen.emplace(T, N).second) << Text;
        }
    }
    EXPECT_GE(Rotated, 1);
    EXPECT_EQ(Seen.size(), static_cast<std::size_t>(Threads * LinesPerThread));
}

} // namespace
