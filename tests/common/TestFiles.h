/*
 * File helpers for the common/ tests on POSIX: a temp folder that removes itself, a guard that
 * restores the current folder, whole-file reads and writes in binary, and queries on paths, open
 * descriptors and folder contents. Both classes are non-copyable owners, so each folder is removed
 * once and each saved path is restored once.
 */
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

// Small file helpers for the tests of common/.

// A fresh folder under the system's temp folder, removed with everything in it.
class TTempDir {
public:
    TTempDir()
    {
        // mkdtemp replaces the trailing XXXXXX in place with a unique suffix and creates the
        // folder with owner-only access, so the template string itself becomes the path.
        std::string Template = (std::filesystem::temp_directory_path() / "common-test-XXXXXX").string();
        if (!mkdtemp(Template.data()))
            throw std::runtime_error("mkdtemp failed");
        FPath = Template;
    }
    ~TTempDir()
    {
        // Errors are swallowed so the destructor does not throw; a folder that cannot be removed
        // is left behind.
        std::error_code Ignored;
        std::filesystem::remove_all(FPath, Ignored);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::string& Path() const { return FPath; }
    // Joins with '/' and does not check the name, so AName may itself hold further separators.
    std::string operator/(const std::string& AName) const { return FPath + "/" + AName; }

private:
    std::string FPath;
};

// Changes the process's current folder for the life of the guard.
class TCurrentDirGuard {
public:
    // The current folder is saved before the change; if current_path(APath) throws, the folder was
    // never changed and no guard exists.
    explicit TCurrentDirGuard(const std::string& APath) : FSaved(std::filesystem::current_path())
    {
        std::filesystem::current_path(APath);
    }
    ~TCurrentDirGuard()
    {
        std::error_code Ignored;
        std::filesystem::current_path(FSaved, Ignored);
    }
    TCurrentDirGuard(const TCurrentDirGuard&) = delete;
    TCurrentDirGuard& operator=(const TCurrentDirGuard&) = delete;

private:
    std::filesystem::path FSaved;
};

inline std::string ReadFileBytes(const std::string& APath)
{
    std::ifstream In(APath, std::ios::binary);
    // A missing or unreadable file gives an empty string, not an error.
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& APath, const std::string& ABytes)
{
    // An existing file is truncated, and failures to open or write are not reported.
    std::ofstream Out(APath, std::ios::binary | std::ios::trunc);
    Out << ABytes;
}

inline bool PathExists(const std::string& APath)
{
    std::error_code Ignored;
    // symlink_status does not follow links, so a dangling symbolic link still counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(APath, Ignored));
}

// How many of this process's descriptors refer to APath.
inline int OpenDescriptorsFor(const std::string& APath)
{
    std::error_code Error;
    // weakly_canonical resolves whatever part of the path exists, so a relative APath, or one
    // reached through links, can match the absolute targets held by the /proc/self/fd links.
    const auto Wanted = std::filesystem::weakly_canonical(APath, Error);
    int Count = 0;
    // Linux-only; when /proc/self/fd cannot be read, the error ends the loop and the count is 0.
    for (const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd", Error)) {
        std::error_code LinkError;
        const auto Target = std::filesystem::read_symlink(Entry.path(), LinkError);
        if (!LinkError && Target == Wanted)
            ++Count;
    }
    return Count;
}

// Names in a folder, sorted.
inline std::vector<std::string> FolderEntries(const std::string& APath)
{
    std::vector<std::string> Names;
    // Throws when APath cannot be listed, and keeps only the names, not full paths.
    for (const auto& Entry : std::filesystem::directory_iterator(APath))
        Names.push_back(Entry.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
}
