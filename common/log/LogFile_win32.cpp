#include "log/LogFileIo.h"
#include "platform/WideText_win32.h"

#include <windows.h>

#include <atomic>
#include <climits>
#include <string>

// windows.h renames it to DeleteFileW; ours is the log's own.
#undef DeleteFile

// Paths are UTF-8 in our code and go to the wide API, so that any name the system allows works
// whatever the ANSI code page.

namespace logfile_io {

namespace {

HANDLE AsHandle(std::intptr_t AHandle)
{
    return reinterpret_cast<HANDLE>(AHandle);
}

DWORD Attributes(const std::string& APath)
{
    return GetFileAttributesW(platform::Utf8ToWide(APath).c_str());
}

bool IsPathDelimiter(char AChar)
{
    return AChar == '\\' || AChar == '/';
}

bool IsDelimiter(char AChar)
{
    return IsPathDelimiter(AChar) || AChar == ':';
}

} // namespace

std::intptr_t OpenLog(const std::string& AFileName)
{
    if (AFileName.empty())
        return InvalidHandle;
    // Others may read the log while it is written, but not write to it.
    const HANDLE File = CreateFileW(platform::Utf8ToWide(AFileName).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (File == INVALID_HANDLE_VALUE)
        return InvalidHandle;
    LARGE_INTEGER Zero{};
    if (!SetFilePointerEx(File, Zero, nullptr, FILE_END)) {
        CloseHandle(File);
        return InvalidHandle;
    }
    return reinterpret_cast<std::intptr_t>(File);
}

bool WriteLog(std::intptr_t AHandle, std::string_view ABytes)
{
    while (!ABytes.empty()) {
        const DWORD Chunk =
            ABytes.size() > static_cast<std::size_t>(MAXDWORD) ? MAXDWORD : static_cast<DWORD>(ABytes.size());
        DWORD Written = 0;
        if (!WriteFile(AsHandle(AHandle), ABytes.data(), Chunk, &Written, nullptr) || Written == 0)
            return false;
        ABytes.remove_prefix(Written);
    }
    return true;
}

std::int64_t LogSize(std::intptr_t AHandle)
{
    LARGE_INTEGER Size{};
    if (!GetFileSizeEx(AsHandle(AHandle), &Size))
        return -1;
    return Size.QuadPart;
}

void CloseLog(std::intptr_t AHandle)
{
    CloseHandle(AsHandle(AHandle));
}

// "C:\logs\a.txt" gives "C:\logs", "C:\a.txt" gives the root "C:\", "C:a.txt" gives "C:".
std::string ExtractFileDir(const std::string& APath)
{
    const auto Last = APath.find_last_of("\\/:");
    if (Last == std::string::npos)
        return {};
    std::size_t End = Last + 1;
    if (Last > 0 && IsPathDelimiter(APath[Last]) && !IsDelimiter(APath[Last - 1]))
        End = Last;
    return APath.substr(0, End);
}

bool DirectoryExists(const std::string& APath)
{
    const DWORD Found = Attributes(APath);
    return Found != INVALID_FILE_ATTRIBUTES && (Found & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CreateDir(const std::string& APath)
{
    return CreateDirectoryW(platform::Utf8ToWide(APath).c_str(), nullptr) != 0;
}

bool FileExists(const std::string& APath)
{
    const DWORD Found = Attributes(APath);
    return Found != INVALID_FILE_ATTRIBUTES && (Found & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A file another program holds open (sharing deletion) is only marked for deletion and keeps its
// name until that program closes it, and the name cannot be used meanwhile; a rotation would then
// stop at it. So the file is first renamed to a name of its own, which frees its name at once.
bool DeleteFile(const std::string& APath)
{
    if (!FileExists(APath))
        return false;
    static std::atomic<unsigned> Count{0};
    const std::wstring Path = platform::Utf8ToWide(APath);
    const std::wstring Aside =
        Path + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++Count) + L".deleted";
    if (MoveFileExW(Path.c_str(), Aside.c_str(), 0))
        return DeleteFileW(Aside.c_str()) != 0;
    return DeleteFileW(Path.c_str()) != 0;
}

bool RenameFile(const std::string& AFrom, const std::string& ATo)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails on an existing name.
    return MoveFileExW(platform::Utf8ToWide(AFrom).c_str(), platform::Utf8ToWide(ATo).c_str(), 0) != 0;
}

bool MoveLogAside(const std::string& AFrom, const std::string& ATo)
{
    if (RenameFile(AFrom, ATo))
        return true;
    const DWORD Reason = GetLastError();
    if (Reason != ERROR_SHARING_VIOLATION && Reason != ERROR_ACCESS_DENIED)
        return false;
    const std::wstring From = platform::Utf8ToWide(AFrom);
    if (!CopyFileW(From.c_str(), platform::Utf8ToWide(ATo).c_str(), TRUE))
        return false;
    // The reader shares writing (it could not have opened the log otherwise).
    const HANDLE File = CreateFileW(From.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (File == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(File);
    return true;
}

} // namespace logfile_io
