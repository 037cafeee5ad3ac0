/*
 * Tests of the line format TLogger writes to the process-wide log file. The fixture points that
 * file at a folder of its own for each test and switches the log off afterwards. Lines then reads
 * the file back and strips the time stamp and thread header of each line. The tests check the
 * level tag, the name prefix, the arrows for received and sent data, and hex dumps cut into lines
 * of twenty bytes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "log/LogFile.h"
#include "untLogger.h"

namespace {

// Points the process-wide log at a fresh file for one test and switches it off afterwards.
class LoggerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Naming the folder after the process id and the test keeps runs of different tests, or of
        // the same test in parallel processes, from sharing a log file.
        FFolder =
            std::filesystem::temp_directory_path() / ("logger_test_" + std::to_string(::getpid()) + "_" +
                                                      testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(FFolder);
        GlobalLogFile().SetFileName((FFolder / "Log.txt").string());
        GlobalLogFile().SetEnabled(true);
    }

    void TearDown() override
    {
        GlobalLogFile().SetEnabled(false);
        std::filesystem::remove_all(FFolder);
    }

    // Each line without its time stamp and thread header.
    std::vector<std::string> Lines()
    {
        // The file must be closed before reading, or the last lines could still be buffered; after
        // this call, later logging in the same test is no longer written.
        GlobalLogFile().SetEnabled(false); // closes the file
        std::ifstream file(FFolder / "Log.txt", std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        std::vector<std::string> lines;
        std::string line;
        for (std::istringstream in(content.str()); std::getline(in, line);) {
            // Lines end in CR LF; getline removes only the LF, so the CR is checked and dropped
            // here.
            EXPECT_TRUE(!line.empty() && line.back() == '\r');
            line.pop_back();
            std::smatch header;
            // The header is a bracketed time stamp followed by a bracketed number of at least
            // eight digits; only the text after it is kept.
            EXPECT_TRUE(std::regex_search(line, header, std::regex(R"(^\[[^\]]+\] \[\d{8,}\] )")));
            lines.push_back(header.suffix());
        }
        return lines;
    }

    std::filesystem::path FFolder;
};

TEST_F(LoggerTest, WriteDataCutsIntoLinesOfTwentyBytes)
{
    const TLogger logger("Link");
    std::string data;
    for (int i = 0; i < 45; ++i)
        data += static_cast<char>(i);
    // 45 bytes give two full lines of 20 and a last line of 5, each repeating the level, the name
    // and the "<-" arrow of received data.
    logger.WriteRxData(data);
    // Empty data still writes one line, ending in the arrow and a space.
    logger.WriteTxData("");
    // With an empty first argument, no arrow appears between the name and the hex.
    logger.WriteData("", "\xAB");

    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "[DEBUG] Link <- 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13");
    EXPECT_EQ(lines[1], "[DEBUG] Link <- 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 20 21 22 23 24 25 26 27");
    EXPECT_EQ(lines[2], "[DEBUG] Link <- 28 29 2A 2B 2C");
    EXPECT_EQ(lines[3], "[DEBUG] Link -> ");
    EXPECT_EQ(lines[4], "[DEBUG] Link AB");
}

TEST_F(LoggerTest, LevelsAndHelpersPrefixTheName)
{
    const TLogger logger("TServerParams");
    logger.Info("started");
    logger.Error("failed");
    // The exception's message is appended in parentheses after the text.
    logger.Error("failed", std::runtime_error("disk full"));
    logger.WriteMethodName("UpdateSettings");
    logger.WriteMethodValue("ServerPort", "1080");
    logger.WriteSeparator();

    // Level tags are five characters wide, so INFO is padded with a leading blank.
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "[ INFO] TServerParams started",
                           "[ERROR] TServerParams failed",
                           "[ERROR] TServerParams failed (disk full)",
                           "[DEBUG] TServerParams UpdateSettings",
                           "[DEBUG] TServerParams ServerPort: 1080",
                           "[ INFO] TServerParams " + std::string(60, '-'),
                       }));
}

} // namespace
