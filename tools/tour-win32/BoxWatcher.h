#pragma once

#include <windows.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

// Answers the windows the product opens over its main window from outside, as a user would: a
// timer of the main thread (it keeps running in the modal loops of the boxes and dialogs) looks
// for visible top-level windows owned by the main window and hands each new one, once it has
// been painted, to the tour's handler. Main thread only; one watcher at a time.
class TBoxWatcher {
public:
    // What a message box shows: its title, its texts (static controls other than the icon) joined
    // by line breaks, and its buttons' texts.
    struct TBox {
        HWND Window = nullptr;
        std::string Title;
        std::string Text;
        std::vector<std::string> Buttons;
    };
    using THandler = std::function<void(HWND AWindow)>;

    TBoxWatcher(HWND AOwner, THandler AHandler);
    ~TBoxWatcher();
    TBoxWatcher(const TBoxWatcher&) = delete;
    TBoxWatcher& operator=(const TBoxWatcher&) = delete;

    // How many windows were handed to the handler so far.
    int Handled() const { return FHandled; }

    // Whether AWindow is a system message box (MessageBoxW's dialog), and what it shows.
    static bool IsMessageBox(HWND AWindow);
    static TBox ReadBox(HWND AWindow);
    // Presses the box's or dialog's button AId (IDOK, IDCANCEL, IDYES, IDNO, or a control's id)
    // as a click would; false when the window has no such button.
    static bool Press(HWND AWindow, int AId);

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
    void Look();

    HWND FOwner;
    THandler FHandler;
    UINT_PTR FTimer = 0;
    // Seen on one tick and handed over on the next: by then it has painted itself.
    std::set<HWND> FSeen;
    std::set<HWND> FDone;
    int FHandled = 0;
    bool FInHandler = false;
};
