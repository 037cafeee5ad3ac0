/*
 * Gives settings tests a private scratch folder and byte-exact file helpers. TTempFolder makes a
 * uniquely named folder and removes it when destroyed. WriteBytes and ReadBytes move raw bytes
 * with no text translation, and Repeat builds long inputs.
 */
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

// A fresh folder under the system's temporary folder, removed with its contents.
class TTempFolder {
public:
    TTempFolder()
    {
        std::random_device random;
        // create_directory returns false when the name already exists, so a collision draws
        // another random suffix instead of sharing a folder.
        do
            FPath = std::filesystem::temp_directory_path() / fmt::format("ferrolink-settings-{:08x}", random());
        while (!std::filesystem::create_directory(FPath));
    }
    ~TTempFolder()
    {
        std::error_code error;
        // Owner permissions are added back first so remove_all can enter subfolders a test made
        // unreadable. The error_code overloads keep the destructor from throwing.
        std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     error);
        std::filesystem::remove_all(FPath, error);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    std::string File(std::string_view AName) const { return (FPath / AName).string(); }

    // Names of everything in the folder.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(FPath))
            names.push_back(entry.path().filename().string());
        // Sorted because directory_iterator gives no order, so tests can compare against a fixed
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path FPath;
};

inline void WriteBytes(const std::string& APath, std::string_view ABytes)
{
    // A new file rather than a truncated one: file systems flush truncated files on close.
    std::error_code error;
    std::filesystem::remove(APath, error);
    std::ofstream out(APath, std::ios::binary | std::ios::trunc);
    out.write(ABytes.data(), static_cast<std::streamsize>(ABytes.size()));
    // ASSERT_TRUE in a void helper returns only from the helper, so a caller that must stop checks
    // HasFatalFailure.
    ASSERT_TRUE(out.good()) << APath;
}

inline std::string ReadBytes(const std::string& APath)
{
    std::ifstream in(APath, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline std::string Repeat(std::string_view AText, std::size_t ACount)
{
    std::string result;
    for (std::size_t i = 0; i < ACount; ++i)
        result += AText;
    return result;
}

inline constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
