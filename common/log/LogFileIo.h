#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The file work of TLogFile, one small function per operation; each OS has its own source.
// None of them throws: failures come back as the invalid handle, false or -1.
namespace logfile_io {

inline constexpr std::intptr_t InvalidHandle = -1;

// Opens AFileName for reading and writing, creating it if missing and keeping its content; every
// write goes to the end of the file.
std::intptr_t OpenLog(const std::string& AFileName);
// All of ABytes in one write call (continued only if the system takes fewer bytes).
bool WriteLog(std::intptr_t AHandle, std::string_view ABytes);
// Size in bytes, -1 when it cannot be read.
std::int64_t LogSize(std::intptr_t AHandle);
void CloseLog(std::intptr_t AHandle);

// Folder part of a path without the trailing delimiter; empty for a bare file name.
std::string ExtractFileDir(const std::string& APath);
bool DirectoryExists(const std::string& APath);
// Creates one folder level (the parent must exist).
bool CreateDir(const std::string& APath);
// True for an existing file that is not a folder.
bool FileExists(const std::string& APath);
// Deletes a file (never a folder).
bool DeleteFile(const std::string& APath);
// Renames AFrom to ATo; fails rather than replace an existing ATo.
bool RenameFile(const std::string& AFrom, const std::string& ATo);
// Moves the closed log AFrom aside to ATo as RenameFile does. Where a program reading the log
// keeps it from being renamed (Windows, a reader that does not share deletion), copies it to ATo
// and empties AFrom instead, so that the log stays within its limit all the same.
bool MoveLogAside(const std::string& AFrom, const std::string& ATo);

} // namespace logfile_io
