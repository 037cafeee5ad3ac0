// orvane-window-probe SECONDS: waits up to SECONDS for orvane's main window (found by its title),
// prints its title and the first page's instructions, asks it to close, answers the exit question
// Yes and waits for the window to go. Prints one line each, in UTF-8:
//   title: <the window's title>
//   page: <the first page's text, line ends as "\n">
//   question: <the exit question's text>
//   closed
// Exit code 0 when the window went, 1 when a step timed out, 2 for a wrong command line.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <string>
#include <thread>

#include "flow/Step.h"
#include "flow/Texts.h"
#include "platform/WideText_win32.h"
#include "win32/ControlIds.h"

namespace {

constexpr auto PollInterval = std::chrono::milliseconds(100);
constexpr int DialogTextId = 0xFFFF;
constexpr std::size_t TextCapacity = 4096;

std::wstring TextOf(HWND AWindow)
{
    std::wstring text(TextCapacity, L'\0');
    const int length = GetWindowTextW(AWindow, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::string Printable(const std::wstring& AText)
{
    std::string text = platform::WideToUtf8(AText);
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.replace(at, 2, "\\n");
    return text;
}

struct TSearch {
    std::wstring ClassName;
    std::wstring TitlePrefix;
    HWND Owner = nullptr;
    HWND Found = nullptr;
};

BOOL CALLBACK MatchWindow(HWND AWindow, LPARAM ASearch)
{
    auto& search = *reinterpret_cast<TSearch*>(ASearch);
    wchar_t className[256] = L"";
    GetClassNameW(AWindow, className, 256);
    if (search.ClassName != className || IsWindowVisible(AWindow) == FALSE)
        return TRUE;
    if (search.Owner != nullptr && GetWindow(AWindow, GW_OWNER) != search.Owner)
        return TRUE;
    if (TextOf(AWindow).rfind(search.TitlePrefix, 0) != 0)
        return TRUE;
    search.Found = AWindow;
    return FALSE;
}

// The first visible top-level window of AClass whose title starts with ATitlePrefix (and owned by
// AOwner when given), waited for until ADeadline.
HWND WaitForWindow(const std::wstring& AClass, const std::wstring& ATitlePrefix, HWND AOwner,
                   std::chrono::steady_clock::time_point ADeadline)
{
    TSearch search{AClass, ATitlePrefix, AOwner, nullptr};
    while (std::chrono::steady_clock::now() < ADeadline) {
        EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
        if (search.Found != nullptr)
            return search.Found;
        std::this_thread::sleep_for(PollInterval);
    }
    return nullptr;
}

// The first page's instructions once the flow has shown it.
std::wstring WaitForFirstPage(HWND AMain, std::chrono::steady_clock::time_point ADeadline)
{
    HWND page = GetDlgItem(AMain, ciPageBase + StepId(FirstStep));
    while (std::chrono::steady_clock::now() < ADeadline) {
        if (page != nullptr && IsWindowVisible(page) != FALSE)
            return TextOf(GetDlgItem(page, ciLbl1));
        std::this_thread::sleep_for(PollInterval);
        page = GetDlgItem(AMain, ciPageBase + StepId(FirstStep));
    }
    return {};
}

bool WaitUntilGone(HWND AWindow, std::chrono::steady_clock::time_point ADeadline)
{
    while (std::chrono::steady_clock::now() < ADeadline) {
        if (IsWindow(AWindow) == FALSE)
            return true;
        std::this_thread::sleep_for(PollInterval);
    }
    return false;
}

int Fail(const char* AStep)
{
    std::printf("timed out: %s\n", AStep);
    return 1;
}

} // namespace

int wmain(int AArgc, wchar_t** AArgv)
{
    if (AArgc != 2 || std::wcstol(AArgv[1], nullptr, 10) <= 0) {
        std::fputs("usage: orvane-window-probe SECONDS\n", stderr);
        return 2;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::wcstol(AArgv[1], nullptr, 10));
    HWND main = WaitForWindow(MainWindowClassName, platform::Utf8ToWide(texts::WindowTitlePrefix), nullptr, deadline);
    if (main == nullptr)
        return Fail("the main window");
    std::printf("title: %s\n", Printable(TextOf(main)).c_str());
    const std::wstring page = WaitForFirstPage(main, deadline);
    if (page.empty())
        return Fail("the first page");
    std::printf("page: %s\n", Printable(page).c_str());
    std::fflush(stdout);

    PostMessageW(main, WM_CLOSE, 0, 0);
    HWND question = WaitForWindow(L"#32770", L"", main, deadline);
    if (question == nullptr)
        return Fail("the exit question");
    std::printf("question: %s\n", Printable(TextOf(GetDlgItem(question, DialogTextId))).c_str());
    PostMessageW(question, WM_COMMAND, IDYES, 0);
    if (!WaitUntilGone(main, deadline))
        return Fail("the window to close");
    std::printf("closed\n");
    return 0;
}
