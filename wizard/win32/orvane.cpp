// orvane: the set-up wizard's program block on Windows.
#include <windows.h>

#include <commctrl.h>

#include "engine/untDriver.h"
#include "platform/ComInit.h"
#include "win32/MainWindow.h"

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
        TMessageBoxes boxes;
        TMainWindow window(SharedDriverSession(), boxes);
        window.Show(AShowCommand);
        result = RunMessageLoop(window);
    }
    FreeDriver();
    return result;
}
