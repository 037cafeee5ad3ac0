#pragma once

#include <string>
#include <string_view>

// Linux side of the ANSI code page: the conversions with the charset named by the caller, so that
// they can be exercised for charsets other than the one of this process's locale.
namespace platform::charset {

// Codeset of the LC_CTYPE category of the named locale ("" names the one the environment selects),
// as nl_langinfo reports it; empty when that locale is not available. The process's own locale
// is left alone.
std::string LocaleCodeset(const char* ALocaleName);

// UTF-8 itself, and the plain ASCII of the C and POSIX locales, which is written as UTF-8.
bool CountsAsUtf8(std::string_view ACharset);

// UTF-8 to ACharset; each character ACharset cannot represent, and each malformed sequence,
// becomes one '?'. Falls back to (checked) UTF-8 when iconv does not know ACharset.
std::string Utf8ToCharset(std::string_view AUtf8, const std::string& ACharset);

// ACharset to UTF-8; each byte sequence that does not decode becomes U+FFFD.
std::string CharsetToUtf8(std::string_view AText, const std::string& ACharset);

} // namespace platform::charset
