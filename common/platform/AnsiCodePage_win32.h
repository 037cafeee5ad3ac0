#pragma once

#include <string>
#include <string_view>

// Windows side of the ANSI code page: the conversions with a code page named by the caller, so that
// they can be exercised for code pages other than the system's. Any thread.
namespace platform::codepage {

// UTF-8 to ACodePage; each character it cannot represent (no best-fit substitutes) and each
// malformed UTF-8 sequence becomes the code page's default character.
std::string Utf8ToCodePage(std::string_view AUtf8, unsigned ACodePage);

// ACodePage to UTF-8; bytes that do not decode become U+FFFD.
std::string CodePageToUtf8(std::string_view AText, unsigned ACodePage);

} // namespace platform::codepage
