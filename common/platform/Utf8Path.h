#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// File names travel through our code as UTF-8 text. std::filesystem::path built from a plain
// std::string reads it in the system's narrow code page on Windows (the ANSI code page, which
// mangles Cyrillic folder names); these helpers always read and give UTF-8. Any thread.
namespace platform {

std::filesystem::path PathFromUtf8(std::string_view AUtf8);
std::string PathToUtf8(const std::filesystem::path& APath);

} // namespace platform
