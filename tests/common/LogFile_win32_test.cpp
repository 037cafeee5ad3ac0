// The log file's Windows file work: share modes, the ANSI code page, folders and names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "log/LogFile.h"
#include "log/LogFileIo.h"
#include "platform/AnsiCodePage.h"
#include "platform/WideText_win32.h"

// After our headers: windows.h renames DeleteFile, and the log's own is meant.
#include <windows.h>
#undef DeleteFile

namespace {

// Gives each instance a new folder under the system temp directory, named by process id and a
// per-process counter so test processes and folders in one test do not collide; the destructor
// removes the folder and everything in it.
class TTempFolder {
public:
    TTempFolder()
    {
        // Static, so every construction in the process takes the next number: the first folder
        // ends in "-1", the second in "-2".
        static int Count = 0;
        FPath = std::filesystem::temp_directory_path() /
                ("common-win32-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++Count));
        std::filesystem::create_directories(FPath);
        // The UTF-8 form is computed once here, and operator/ joins names to it with a backslash.
        FUtf8 = platform::WideToUtf8(FPath.wstring());
    }
    ~TTempFolder()
    {
        std::error_code ignored;
        // The error_code overload keeps a failed removal, such as a file still held open, from
        // throwing out of the destructor.
        std::filesystem::remove_all(FPath, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    // UTF-8, as our code keeps paths (path::string() would give the ANSI code page).
    std::string operator/(const std::string& AName) const { return FUtf8 + "\\" + AName; }

private:
    std::filesystem::path FPath;
    std::string FUtf8;
};

// Through the wide API, so that any name works whatever the ANSI code page.
std::string ReadAll(const std::string& APath)
{
    // Sharing read and write lets the file be read while the log still holds it open for writing;
    // a failed open returns an empty string, the same as an empty file.
    const HANDLE file = CreateFileW(platform::Utf8ToWide(APath).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::string content;
    char buffer[4096];
    DWORD read = 0;
    // Stops when ReadFile fails or reports zero bytes, which marks the end of the file on a
    // synchronous handle.
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        content.append(buffer, read);
    CloseHandle(file);
    return content;
}

void WriteAll(const std::string& APath, const std::string& ABytes)
{
    // Share mode 0 with CREATE_ALWAYS creates the file or truncates it, and nobody else may open
    // it while it is written.
    const HANDLE file =
        CreateFileW(platform::Utf8ToWide(APath).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // A failed ASSERT leaves only WriteAll, not the calling test, which goes on afterwards.
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << APath;
    DWORD written = 0;
    WriteFile(file, ABytes.data(), static_cast<DWORD>(ABytes.size()), &written, nullptr);
    CloseHandle(file);
    // Checked after CloseHandle, so the handle is closed even when the write came up short.
    ASSERT_EQ(written, ABytes.size());
}

// Opens APath as another program would; true when the log's share mode lets it.
bool OthersMayOpen(const std::string& APath, DWORD AAccess)
{
    // This open itself shares everything, so a failure can come only from the share mode of a
    // handle already open, or from a missing file.
    const HANDLE file = CreateFileW(platform::Utf8ToWide(APath).c_str(), AAccess,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

// While logging is on, the log holds its file open with a share mode that admits other readers but
// refuses other writers; turning logging off releases the file so a writer can open it.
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
    // GetLastError still holds the error of the failed CreateFileW in OthersMayOpen, since nothing
    // else ran on that path.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    log.SetEnabled(false);
    EXPECT_TRUE(OthersMayOpen(name, GENERIC_WRITE));
}

TEST(Win32LogFile, LinesAppendInTheAnsiCodePageWithCrLf)
{
    TTempFolder folder;
    // A Cyrillic file name checks that the log opens a UTF-8 path holding characters outside
    // ASCII.
    const std::string name = folder / "Журнал.txt";
    {
        // The existing line must survive: the log appends to the file, and its first line follows
        // straight after "kept\r\n".
        WriteAll(name, "kept\r\n");
        TLogFile log;
        log.SetFileName(name);
        log.SetEnabled(true);
        log.Debug("Служба запущена на порту: 1080");
    }
    // The inner block has already destroyed the log before the file is read.
    const std::string content = ReadAll(name);
    // rfind with position 0 is a prefix test: the content must begin with the old line and the "["
    // that opens the next line's header.
    ASSERT_EQ(content.rfind("kept\r\n[", 0), 0u) << content;
    // Only the end of the file is compared, because the header's time and thread id vary; the
    // expected text is the message converted to the ANSI code page, with its level tag and CR LF.
    const std::string expected = platform::Utf8ToAnsi("[DEBUG] Служба запущена на порту: 1080\r\n");
    ASSERT_GE(content.size(), expected.size());
    EXPECT_EQ(content.substr(content.size() - expected.size()), expected);
}

// One missing folder level is created ("logs"), but "a\b" needs two, so that line is lost and no
// folder is made.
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

// The folder keeps its root: "C:\log.txt" gives "C:\", a drive-relative "C:log.txt" gives "C:", a
// bare name gives "", a forward slash also separates, and a UNC path keeps "\\host\share".
TEST(Win32LogFile, FolderPartOfWindowsPaths)
{
    const struct {
        const char* Path;
        const char* Folder;
    } cases[] = {
        {"C:\\logs\\log.txt", "C:\\logs"},
        {"C:\\log.txt", "C:\\"},
        {"C:log.txt", "C:"},
        {"log.txt", ""},
        {"logs/log.txt", "logs"},
        {"\\log.txt", "\\"},
        {"\\\\host\\share\\log.txt", "\\\\host\\share"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(logfile_io::ExtractFileDir(c.Path), c.Folder) << c.Path;
}

TEST(Win32LogFile, RenamingNeverReplacesAFile)
{
    TTempFolder folder;
    WriteAll(folder / "a.log", "a");
    WriteAll(folder / "b.log", "b");
    // The rename fails when the target exists, and the target keeps its content.
    EXPECT_FALSE(logfile_io::RenameFile(folder / "a.log", folder / "b.log"));
    EXPECT_EQ(ReadAll(folder / "b.log"), "b");
    EXPECT_TRUE(logfile_io::RenameFile(folder / "a.log", folder / "c.log"));
    EXPECT_TRUE(logfile_io::FileExists(folder / "c.log"));
    EXPECT_FALSE(logfile_io::FileExists(folder / "a.log"));
    EXPECT_TRUE(logfile_io::DeleteFile(folder / "c.log"));
    // A second delete of the same name reports false.
    EXPECT_FALSE(logfile_io::DeleteFile(folder / "c.log"));
}

// A log viewer keeps the file open for reading while the service writes on; whether it shares
// deletion or not (not: the file cannot be renamed while it is open), the log must still rotate
// and stay within its limits.
TEST(Win32LogFile, RotationStaysWithinItsLimitsWhileAReaderHoldsTheLogOpen)
{
    // The byte size this test expects SetMaxFileSize(1) to stand for.
    constexpr std::int64_t Limit = 1024 * 1024;
    constexpr int Files = 2;
    const std::string text(200, 'x');
    const struct {
        const char* Reader;
        DWORD Share;
    } cases[] = {
        {"sharing deletion", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
        {"not sharing deletion", FILE_SHARE_READ | FILE_SHARE_WRITE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Reader);
        TTempFolder folder;
        const std::string name = folder / "log.txt";
        TLogFile log;
        log.SetFileName(name);
        log.SetEnabled(true);
        log.SetMaxFileSize(1);
        log.SetMaxFileCount(Files);
        log.Info("first");
        // Opened after the first line, with the case's share mode; without FILE_SHARE_DELETE the
        // open file cannot be renamed.
        const HANDLE reader = CreateFileW(platform::Utf8ToWide(name).c_str(), GENERIC_READ, c.Share, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
        std::int64_t written = 0;
        std::size_t lineSize = 0;
        // Writes about four limits' worth, so the log has to rotate several times while the reader
        // holds its handle.
        for (int i = 0; written < 4 * Limit; ++i) {
            const std::string line = "line " + std::to_string(i) + " " + text;
            log.Info(line);
            // 64 bytes is the allowance for a header; the last lineSize serves as slack in the
            // size check below.
            lineSize = line.size() + 64; // with its header
            written += static_cast<std::int64_t>(lineSize);
        }
        log.Info("last");
        char head[5] = {};
        DWORD read = 0;
        // A successful read shows the reader's handle still works after the rotations.
        EXPECT_TRUE(ReadFile(reader, head, 4, &read, nullptr)); // the reader was not cut off
        log.SetEnabled(false);
        CloseHandle(reader);

        std::size_t count = 0;
        // folder / "" gives the folder with a trailing backslash, and the wide conversion keeps
        // the iterator from going through the ANSI code page.
        for (const auto& entry : std::filesystem::directory_iterator(platform::Utf8ToWide(folder / ""))) {
            ++count;
            // A file may pass the limit by at most about one line, since the line that crosses it
            // is written in full before rotation.
            EXPECT_LE(static_cast<std::int64_t>(entry.file_size()), Limit + static_cast<std::int64_t>(lineSize))
                << entry.path().string();
        }
        // The current file plus exactly Files numbered ones.
        EXPECT_EQ(count, std::size_t{1 + Files});
        const std::string current = ReadAll(name);
        EXPECT_NE(current.find("[ INFO] last\r\n"), std::string::npos);
        // name.1.log is the most recently rotated file.
        EXPECT_NE(ReadAll(name + ".1.log").find("[ INFO] line "), std::string::npos);
    }
}

} // namespace
