/*
 * Implements the log's file operations for Linux on top of POSIX calls. Each function returns the
 * invalid handle, false or -1 on failure, and several of them retry when a call is interrupted by
 * a signal (EINTR). Renaming refuses to replace an existing target. This is what keeps rotated
 * files from overwriting one another.
 */
#include "log/LogFileIo.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace logfile_io {

std::intptr_t OpenLog(const std::string& AFileName)
{
    if (AFileName.empty())
        return InvalidHandle;
    int fd;
    // A signal arriving during open gives EINTR without opening anything, so the call is simply
    // repeated.
    do {
        fd = open(AFileName.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? InvalidHandle : fd;
}

bool WriteLog(std::intptr_t AHandle, std::string_view ABytes)
{
    const int fd = static_cast<int>(AHandle);
    while (!ABytes.empty()) {
        const ssize_t written = write(fd, ABytes.data(), ABytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A partial write removes only the bytes taken, and the loop sends the rest; "abcdef"
        // written as 4 bytes leaves "ef".
        ABytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::int64_t LogSize(std::intptr_t AHandle)
{
    struct stat info {};
    if (fstat(static_cast<int>(AHandle), &info) != 0)
        return -1;
    return static_cast<std::int64_t>(info.st_size);
}

void CloseLog(std::intptr_t AHandle)
{
    // Not retried on EINTR: on Linux the descriptor is released whatever close reports.
    close(static_cast<int>(AHandle));
}

std::string ExtractFileDir(const std::string& APath)
{
    // "/var/log/a.txt" gives "/var/log", "/a.txt" gives the root "/", and "a.txt" gives an empty
    // string.
    const auto slash = APath.rfind('/');
    if (slash == std::string::npos)
        return {};
    if (slash == 0)
        return "/";
    return APath.substr(0, slash);
}

bool DirectoryExists(const std::string& APath)
{
    struct stat info {};
    return stat(APath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateDir(const std::string& APath)
{
    return mkdir(APath.c_str(), 0755) == 0;
}

bool FileExists(const std::string& APath)
{
    struct stat info {};
    return stat(APath.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DeleteFile(const std::string& APath)
{
    return unlink(APath.c_str()) == 0;
}

bool RenameFile(const std::string& AFrom, const std::string& ATo)
{
    if (renameat2(AT_FDCWD, AFrom.c_str(), AT_FDCWD, ATo.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL or ENOSYS means the file system or kernel lacks RENAME_NOREPLACE; any other error,
    // such as EEXIST, is a real failure.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // The file system cannot rename without replacing: a new link fails on an existing name.
    if (link(AFrom.c_str(), ATo.c_str()) != 0)
        return false;
    // The file is already reachable as ATo, so success is reported whatever unlink returns.
    unlink(AFrom.c_str());
    return true;
}

// Open descriptors never keep a file from being renamed here.
bool MoveLogAside(const std::string& AFrom, const std::string& ATo)
{
    return RenameFile(AFrom, ATo);
}

} // namespace logfile_io
