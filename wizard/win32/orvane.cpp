// orvane: the set-up wizard's program block on Windows.
#include <windows.h>

#include <commctrl.h>

#include <string>

#include "flow/DriverSession.h"
#include "platform/ComInit.h"
#include "win32/MainWindow.h"

namespace {

// With ORVANE_BENCH_FIRST_PAINT set, the program ends once its main window has painted for the
// first time, after printing the wall-clock time of that moment on its standard output
// ("first-paint <ns since 1970>"): bench/wizard-first-paint.sh measures the start-up with it.
constexpr const wchar_t* FirstPaintVariable = L"ORVANE_BENCH_FIRST_PAINT";
constexpr UINT_PTR FirstPaintSubclass = 1;
// FILETIME counts 100 ns from 1601; Unix time starts 11644473600 s later.
constexpr unsigned long long FileTimeUnixEpoch = 116444736000000000ULL;
constexpr unsigned long long NanosecondsPerFileTimeTick = 100;

LRESULT CALLBACK ExitAfterFirstPaint(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam, UINT_PTR, DWORD_PTR)
{
    const auto result = DefSubclassProc(AWindow, AMessage, AWParam, ALParam);
    if (AMessage == WM_PAINT) {
        FILETIME now{};
        GetSystemTimePreciseAsFileTime(&now);
        const auto ticks = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
        const auto line =
            "first-paint " + std::to_string((ticks - FileTimeUnixEpoch) * NanosecondsPerFileTimeTick) + "\n";
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        ExitProcess(0);
    }
    return result;
}

} // namespace

int WINAPI wWinMain(HINSTANCE /*AInstance*/, HINSTANCE /*APrevious*/, PWSTR /*ACommandLine*/, int AShowCommand)
{
    const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_INTERNET_CLASSES |
                                                                         ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS |
                                                                         ICC_BAR_CLASSES};
    InitCommonControlsEx(&classes);
    // The shared driver is a COM object made on this thread.
    const platform::TComInit com(platform::caSingleThreaded, false);
    int result = 0;
    {
        // The driver goes after the window and everything of it that uses the driver.
        TDriverSession driver;
        TMessageBoxes boxes;
        TMainWindow window(driver.Session(), boxes);
        if (GetEnvironmentVariableW(FirstPaintVariable, nullptr, 0) != 0)
            SetWindowSubclass(window.Handle(), ExitAfterFirstPaint, FirstPaintSubclass, 0);
        window.Show(AShowCommand);
        result = RunMessageLoop(window);
    }
    return result;
}
