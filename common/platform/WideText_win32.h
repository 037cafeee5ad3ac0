#pragma once

#include <string>
#include <string_view>

// UTF-8 text, which all our code keeps, to and from the UTF-16 text of the Windows API. Any thread.
namespace platform {

// Malformed UTF-8 becomes U+FFFD.
std::wstring Utf8ToWide(std::string_view AUtf8);
// Unpaired surrogates become U+FFFD.
std::string WideToUtf8(std::wstring_view AWide);

// The system's message for a Windows error code, in UTF-8, without the trailing line break.
std::string SystemErrorText(unsigned long ACode);

} // namespace platform
