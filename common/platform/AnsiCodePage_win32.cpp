/*
 * Converts text between UTF-8 and a code page named by the caller by going through UTF-16. The
 * wide helpers do the UTF-8 half, and WideCharToMultiByte and MultiByteToWideChar do the code-page
 * half. Each call first asks the API for the length it needs, then converts into a buffer of
 * exactly that size. The ANSI wrappers at the end pass in the system's current code page from
 * GetACP, and AnsiCodePageName gives that code page a label.
 */
#include "platform/AnsiCodePage_win32.h"
#include "platform/AnsiCodePage.h"
#include "platform/WideText_win32.h"

#include <windows.h>

#include <climits>
#include <stdexcept>

namespace platform {

namespace codepage {

namespace {

constexpr unsigned Utf8CodePage = CP_UTF8;

} // namespace

std::string Utf8ToCodePage(std::string_view AUtf8, unsigned ACodePage)
{
    const std::wstring Wide = Utf8ToWide(AUtf8);
    // Empty text, or UTF-8 as the target, skips the code-page step; UTF-8 input still goes through
    // the UTF-16 round trip and comes back re-encoded.
    if (Wide.empty() || ACodePage == Utf8CodePage)
        return WideToUtf8(Wide);
    if (Wide.size() > static_cast<std::size_t>(INT_MAX))
        throw std::length_error("text too long for the Windows API");
    const int Length = static_cast<int>(Wide.size());
    // Best-fit would quietly turn letters into others ("é" into "e"); the default character shows
    // that something was lost.
    DWORD Flags = WC_NO_BEST_FIT_CHARS;
    int Needed = WideCharToMultiByte(ACodePage, Flags, Wide.data(), Length, nullptr, 0, nullptr, nullptr);
    // Only ERROR_INVALID_FLAGS leads to the retry without flags; any other failure leaves Needed
    // at 0, and the result is an empty string.
    if (Needed == 0 && GetLastError() == ERROR_INVALID_FLAGS) {
        // Some code pages (the multi-byte ones of other alphabets) refuse the flag.
        Flags = 0;
        Needed = WideCharToMultiByte(ACodePage, Flags, Wide.data(), Length, nullptr, 0, nullptr, nullptr);
    }
    std::string Result(static_cast<std::size_t>(Needed), '\0');
    WideCharToMultiByte(ACodePage, Flags, Wide.data(), Length, Result.data(), Needed, nullptr, nullptr);
    return Result;
}

std::string CodePageToUtf8(std::string_view AText, unsigned ACodePage)
{
    if (AText.empty())
        return {};
    if (AText.size() > static_cast<std::size_t>(INT_MAX))
        throw std::length_error("text too long for the Windows API");
    const int Length = static_cast<int>(AText.size());
    const int Needed = MultiByteToWideChar(ACodePage, 0, AText.data(), Length, nullptr, 0);
    std::wstring Wide(static_cast<std::size_t>(Needed), L'\0');
    MultiByteToWideChar(ACodePage, 0, AText.data(), Length, Wide.data(), Needed);
    return WideToUtf8(Wide);
}

} // namespace codepage

std::string AnsiCodePageName()
{
    const UINT CodePage = GetACP();
    // Code page 1251, for example, gives "windows-1251".
    return CodePage == CP_UTF8 ? std::string("UTF-8") : "windows-" + std::to_string(CodePage);
}

std::string Utf8ToAnsi(std::string_view AUtf8)
{
    return codepage::Utf8ToCodePage(AUtf8, GetACP());
}

std::string AnsiToUtf8(std::string_view AAnsi)
{
    return codepage::CodePageToUtf8(AAnsi, GetACP());
}

} // namespace platform
