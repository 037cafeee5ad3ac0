// The log file's Windows file work: share modes, the ANSI code page, folders and names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "log/LogFile.h"
#include "log/LogFileIo.h"
#include "platform/AnsiCodePage.h"
#include "platform/WideText_win32.h"

// After our headers: windows.h renames DeleteFile, and the log's own is meant.
#include <windows.h>
#undef DeleteFile

namespace {

class TTempFolder {
public:
    TTempFolder()
    {
        static int Count = 0;
        FPath = std::filesystem::temp_directory_path() /
                ("common-win32-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++Count));
        std::filesystem::create_directories(FPath);
    }
    ~TTempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    std::string operator/(const std::string& AName) const { return (FPath / AName).string(); }

private:
    std::filesystem::path FPath;
};

std::string ReadAll(const std::string& APath)
{
    std::ifstream in(std::filesystem::path(platform::Utf8ToWide(APath)), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opens APath as another program would; true when the log's share mode lets it.
bool OthersMayOpen(const std::string& APath, DWORD AAccess)
{
    const HANDLE file = CreateFileW(platform::Utf8ToWide(APath).c_str(), AAccess,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

TEST(Win32LogFile, OthersMayReadTheOpenLogButNotWriteIt)
{
    TTempFolder folder;
    const std::string name = folder / "log.txt";
    TLogFile log;
    log.SetFileName(name);
    log.SetEnabled(true);
    log.Info("first");
    EXPECT_TRUE(OthersMayOpen(name, GENERIC_READ));
    EXPECT_FALSE(OthersMayOpen(name, GENERIC_WRITE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    log.SetEnabled(false);
    EXPECT_TRUE(OthersMayOpen(name, GENERIC_WRITE));
}

TEST(Win32LogFile, LinesAppendInTheAnsiCodePageWithCrLf)
{
    TTempFolder folder;
    const std::string name = folder / "Журнал.txt";
    {
        std::ofstream(std::filesystem::path(platform::Utf8ToWide(name)), std::ios::binary) << "kept\r\n";
        TLogFile log;
        log.SetFileName(name);
        log.SetEnabled(true);
        log.Debug("Служба запущена на порту: 1080");
    }
    const std::string content = ReadAll(name);
    ASSERT_EQ(content.rfind("kept\r\n[", 0), 0u) << content;
    const std::string expected = platform::Utf8ToAnsi("[DEBUG] Служба запущена на порту: 1080\r\n");
    ASSERT_GE(content.size(), expected.size());
    EXPECT_EQ(content.substr(content.size() - expected.size()), expected);
}

TEST(Win32LogFile, OnlyTheLastMissingFolderIsCreated)
{
    TTempFolder folder;
    TLogFile log;
    log.SetEnabled(true);
    log.SetFileName(folder / "logs\\log.txt");
    log.Info("in a new folder");
    EXPECT_NE(ReadAll(folder / "logs\\log.txt").find("in a new folder"), std::string::npos);
    log.SetFileName(folder / "a\\b\\log.txt");
    log.Info("lost");
    EXPECT_FALSE(std::filesystem::exists(folder / "a"));
}

TEST(Win32LogFile, FolderPartOfWindowsPaths)
{
    const struct {
        const char* Path;
        const char* Folder;
    } cases[] = {
        {"C:\\logs\\log.txt", "C:\\logs"}, {"C:\\log.txt", "C:\\"}, {"C:log.txt", "C:"},
        {"log.txt", ""},                   {"logs/log.txt", "logs"}, {"\\log.txt", "\\"},
        {"\\\\host\\share\\log.txt", "\\\\host\\share"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(logfile_io::ExtractFileDir(c.Path), c.Folder) << c.Path;
}

TEST(Win32LogFile, RenamingNeverReplacesAFile)
{
    TTempFolder folder;
    std::ofstream(folder / "a.log") << "a";
    std::ofstream(folder / "b.log") << "b";
    EXPECT_FALSE(logfile_io::RenameFile(folder / "a.log", folder / "b.log"));
    EXPECT_EQ(ReadAll(folder / "b.log"), "b");
    EXPECT_TRUE(logfile_io::RenameFile(folder / "a.log", folder / "c.log"));
    EXPECT_TRUE(logfile_io::FileExists(folder / "c.log"));
    EXPECT_FALSE(logfile_io::FileExists(folder / "a.log"));
    EXPECT_TRUE(logfile_io::DeleteFile(folder / "c.log"));
    EXPECT_FALSE(logfile_io::DeleteFile(folder / "c.log"));
}

} // namespace
