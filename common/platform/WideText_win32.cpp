/*
 * Converts between UTF-8 and UTF-16 for Win32 calls, and fetches system error messages as UTF-8.
 * Each conversion measures with a null output buffer first, then converts into a string of exactly
 * that size. CheckedLength guards the int length those APIs take.
 */
#include "platform/WideText_win32.h"

#include <windows.h>

#include <climits>
#include <stdexcept>

namespace platform {

namespace {

int CheckedLength(std::size_t ASize)
{
    // Sizes beyond INT_MAX throw here instead of wrapping round to a negative length.
    if (ASize > static_cast<std::size_t>(INT_MAX))
        throw std::length_error("text too long for the Windows API");
    return static_cast<int>(ASize);
}

} // namespace

std::wstring Utf8ToWide(std::string_view AUtf8)
{
    if (AUtf8.empty())
        return {};
    const int Length = CheckedLength(AUtf8.size());
    const int Needed = MultiByteToWideChar(CP_UTF8, 0, AUtf8.data(), Length, nullptr, 0);
    std::wstring Result(static_cast<std::size_t>(Needed), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, AUtf8.data(), Length, Result.data(), Needed);
    return Result;
}

std::string WideToUtf8(std::wstring_view AWide)
{
    if (AWide.empty())
        return {};
    const int Length = CheckedLength(AWide.size());
    const int Needed = WideCharToMultiByte(CP_UTF8, 0, AWide.data(), Length, nullptr, 0, nullptr, nullptr);
    std::string Result(static_cast<std::size_t>(Needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, AWide.data(), Length, Result.data(), Needed, nullptr, nullptr);
    return Result;
}

std::string SystemErrorText(unsigned long ACode)
{
    wchar_t* Buffer = nullptr;
    const DWORD Length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, ACode, 0, reinterpret_cast<wchar_t*>(&Buffer), 0, nullptr);
    // FormatMessageW allocates the buffer itself; when it finds no message, only the number is
    // reported, as in "system error 1234".
    if (Length == 0 || !Buffer)
        return "system error " + std::to_string(ACode);
    std::wstring Text(Buffer, Length);
    LocalFree(Buffer);
    // Trailing line breaks, spaces and full stops are trimmed so the message can sit inside a
    // sentence; the code is then appended, as in "Access is denied (5)".
    while (!Text.empty() &&
           (Text.back() == L'\n' || Text.back() == L'\r' || Text.back() == L' ' || Text.back() == L'.'))
        Text.pop_back();
    return WideToUtf8(Text) + " (" + std::to_string(ACode) + ")";
}

} // namespace platform
