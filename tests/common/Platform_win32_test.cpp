// The Windows platform helpers against the real system (run under Wine on the build machine).
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "platform/AnsiCodePage.h"
#include "platform/AnsiCodePage_win32.h"
#include "platform/ComInit.h"
#include "platform/ErrorText.h"
#include "platform/ProgramPath.h"
#include "platform/ProgramVersion.h"
#include "platform/ThreadId.h"
#include "platform/Utf8Path.h"
#include "platform/WideText_win32.h"

namespace {

// The code page that every case below is converted to and from.
constexpr unsigned Cyrillic = 1251;

TEST(Win32Platform, TextGoesToACodePageWithItsDefaultCharacterForWhatItLacks)
{
    // Each case has a name for the trace, UTF-8 input, and the bytes expected in the code page; a
    // character the code page cannot hold, or malformed input, becomes '?'.
    const struct {
        const char* Name;
        std::string Utf8;
        std::string Ansi;
    } cases[] = {
        {"Russian", "Служба запущена", "\xD1\xEB\xF3\xE6\xE1\xE0 \xE7\xE0\xEF\xF3\xF9\xE5\xED\xE0"},
        {"ASCII and line end", "port 1080\r\n", "port 1080\r\n"},
        {"sign of the code page", "\xE2\x82\xAC", "\x88"},
        {"no best fit: a letter it lacks is not swapped for a look-alike", "caf\xC3\xA9", "caf?"},
        {"outside the code page", "\xE4\xB8\xAD", "?"},
        {"malformed UTF-8",
         "a\xFF"
         "b",
         "a?b"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE adds the case's name to any failure inside the loop.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(platform::codepage::Utf8ToCodePage(c.Utf8, Cyrillic), c.Ansi);
    }
    // The reverse direction is checked only for the first case and the single-byte sign, because
    // the '?' cases cannot round-trip.
    EXPECT_EQ(platform::codepage::CodePageToUtf8(cases[0].Ansi, Cyrillic), cases[0].Utf8);
    EXPECT_EQ(platform::codepage::CodePageToUtf8("\x88", Cyrillic), "\xE2\x82\xAC");
}

TEST(Win32Platform, TheAnsiCodePageIsTheSystems)
{
    const UINT codePage = GetACP();
    // The expected name follows the system's code page: 'UTF-8' for CP_UTF8, otherwise 'windows-'
    // followed by the number, so the test passes under any locale.
    EXPECT_EQ(platform::AnsiCodePageName(), codePage == CP_UTF8 ? "UTF-8" : "windows-" + std::to_string(codePage));
    const std::string text = "Ошибка при запуске службы";
    // Utf8ToAnsi must give the same bytes as converting to GetACP() explicitly, and the ASCII
    // round trip works whatever that code page is.
    EXPECT_EQ(platform::Utf8ToAnsi(text), platform::codepage::Utf8ToCodePage(text, codePage));
    EXPECT_EQ(platform::AnsiToUtf8(platform::Utf8ToAnsi("plain")), "plain");
}

TEST(Win32Platform, WideTextRoundTripsAndSystemErrorsHaveText)
{
    const std::string text = "Журнал \xF0\x9F\x93\x9C log";
    // UTF-8 to wide and back must give the same bytes; a malformed byte becomes U+FFFD in the wide
    // text instead.
    EXPECT_EQ(platform::WideToUtf8(platform::Utf8ToWide(text)), text);
    EXPECT_EQ(platform::Utf8ToWide("a\xFF"), L"a\uFFFD");
    const std::string message = platform::SystemErrorText(ERROR_FILE_NOT_FOUND);
    // The message must hold the code in parentheses and some text beyond it; the wording depends
    // on the system's language, so only that shape is checked.
    EXPECT_NE(message.find("(2)"), std::string::npos) << message;
    EXPECT_GT(message.size(), std::string("(2)").size()) << message;
}

// The C++ library takes the system's messages in the ANSI code page; ours must come whole, as
// UTF-8 (on a Russian system the ANSI text read as UTF-8 would be lost to question marks).
TEST(Win32Platform, ErrorTextsAreTheSystemsOwnInUtf8)
{
    // ErrorText of a system_category code must match SystemErrorText for the same number and hold
    // no U+FFFD once widened, which shows it arrived as valid UTF-8.
    const std::error_code refused(WSAECONNREFUSED, std::system_category());
    const std::string text = platform::ErrorText(refused);
    EXPECT_EQ(text, platform::SystemErrorText(WSAECONNREFUSED));
    EXPECT_EQ(platform::Utf8ToWide(text).find(L'\uFFFD'), std::wstring::npos) << text;
    // ExceptionText of a system_error is its prefix, a colon, a space and the same UTF-8 text.
    EXPECT_EQ(platform::ExceptionText(std::system_error(refused, "connect")), "connect: " + text);
    // asio keeps the system's codes in a category of its own, by this name.
    class TAsioLikeCategory final : public std::error_category {
    public:
        const char* name() const noexcept override { return "asio.system"; }
        // The message is only question marks, so matching the system text shows that ErrorText did
        // not use this message and chose its lookup by the category's name.
        std::string message(int) const override { return "??????????"; }
    };
    // Static, so the category object outlives every error_code made from it.
    static const TAsioLikeCategory asioCategory;
    EXPECT_EQ(platform::ErrorText(std::error_code(WSAECONNREFUSED, asioCategory)), text);
    // Texts of other categories and other exceptions pass unchanged.
    const std::error_code generic = std::make_error_code(std::errc::invalid_argument);
    // A generic-category code keeps its own message() unchanged.
    EXPECT_EQ(platform::ErrorText(generic), generic.message());
    EXPECT_EQ(platform::ExceptionText(std::runtime_error("Ошибка")), "Ошибка");
}

TEST(Win32Platform, ProgramPathVersionAndThreadIdComeFromTheSystem)
{
    const std::string path = platform::ExecutablePath();
    // On this system the file name carries the .exe suffix, and the delimiter is whatever
    // PathDelimiter gives.
    EXPECT_EQ(path, platform::ExecutableFolder() + platform::PathDelimiter() + "common_win32_test.exe");
    // The version text must equal the VANTREL_VERSION macro exactly.
    EXPECT_EQ(platform::ProgramVersionText(), VANTREL_VERSION);

    EXPECT_EQ(platform::CurrentThreadId(), GetCurrentThreadId());
    std::uint64_t other = 0;
    // The thread is joined before other is read, so the read does not race the write.
    std::thread([&] { other = platform::CurrentThreadId(); }).join();
    EXPECT_NE(other, platform::CurrentThreadId());
}

TEST(Win32Platform, ComIsInitialisedPerThreadAndNests)
{
    // A fresh thread keeps the main thread's COM state out of the checks, in both directions.
    std::thread([] {
        const platform::TComInit outer(platform::caSingleThreaded);
        EXPECT_TRUE(outer.Initialised());
        // A second single-threaded init on the same thread still reports Initialised, so nesting
        // is allowed.
        const platform::TComInit inner(platform::caSingleThreaded);
        EXPECT_TRUE(inner.Initialised());
        // Asking for the multi-threaded model on a thread that is already single-threaded throws
        // by default; with false as the second argument it gives an object that reports not
        // initialised instead.
        EXPECT_THROW(platform::TComInit(platform::caMultiThreaded), std::runtime_error);
        EXPECT_FALSE(platform::TComInit(platform::caMultiThreaded, false).Initialised());
    }).join();
}

} // namespace

TEST(Win32Platform, Utf8FileNamesReachTheSystemUnchanged)
{
    // The process id keeps the folder name apart from concurrent runs.
    const std::string Name = "Журнал ККТ " + std::to_string(GetCurrentProcessId());
    const auto Path = std::filesystem::temp_directory_path() / platform::PathFromUtf8(Name);
    // PathFromUtf8 must give the same wide name as one built directly from the same characters.
    EXPECT_EQ(Path.filename().wstring(), L"Журнал ККТ " + std::to_wstring(GetCurrentProcessId()));
    ASSERT_TRUE(std::filesystem::create_directory(Path));
    // The system finds the folder by the UTF-8 name turned into its own wide text.
    const std::string Utf8 = platform::PathToUtf8(Path);
    // PathToUtf8 of the full path must end with the original UTF-8 name.
    EXPECT_EQ(Utf8.substr(Utf8.size() - Name.size()), Name);
    EXPECT_NE(GetFileAttributesW(platform::Utf8ToWide(Utf8).c_str()), INVALID_FILE_ATTRIBUTES);
    std::filesystem::remove(Path);
}
