/*
 * Watches for windows owned by a given owner on the current thread and hands each one to a handler
 * one tick after it is first seen. The constructor starts a thread timer whose static callback has
 * no object of its own, so it reaches the watcher through the file-wide Active pointer, which the
 * constructor sets and the destructor clears. Look compares each enumeration against FSeen and
 * FDone. The static helpers read a message box's title, texts and buttons, and post a button click
 * to it.
 */
#include "BoxWatcher.h"

#include <string>
#include <utility>

#include "TourWindows.h"
#include "platform/WideText_win32.h"

namespace {

constexpr UINT TickMs = 50;
constexpr int ClassNameLimit = 64;
constexpr const wchar_t* DialogClass = L"#32770";
// The message box's text control, as the system's message box numbers it.
constexpr int MessageBoxTextId = 0xffff;

TBoxWatcher* Active = nullptr;

std::wstring ClassOf(HWND AWindow)
{
    wchar_t name[ClassNameLimit]{};
    const int length = GetClassNameW(AWindow, name, ClassNameLimit);
    return std::wstring(name, static_cast<std::size_t>(length));
}

struct TSearch {
    HWND Owner;
    std::vector<HWND> Found;
};

BOOL CALLBACK CollectOwned(HWND AWindow, LPARAM AParameter)
{
    auto& search = *reinterpret_cast<TSearch*>(AParameter);
    if (IsWindowVisible(AWindow) && GetWindow(AWindow, GW_OWNER) == search.Owner)
        search.Found.push_back(AWindow);
    return TRUE;
}

BOOL CALLBACK CollectChildren(HWND AWindow, LPARAM AParameter)
{
    reinterpret_cast<std::vector<HWND>*>(AParameter)->push_back(AWindow);
    return TRUE;
}

} // namespace

TBoxWatcher::TBoxWatcher(HWND AOwner, THandler AHandler) : FOwner(AOwner), FHandler(std::move(AHandler))
{
    Active = this;
    // A timer with no window posts WM_TIMER to this thread's queue, so it fires in any message
    // loop the thread runs, modal ones included.
    FTimer = SetTimer(nullptr, 0, TickMs, &TBoxWatcher::Tick);
}

TBoxWatcher::~TBoxWatcher()
{
    if (FTimer)
        KillTimer(nullptr, FTimer);
    Active = nullptr;
}

void CALLBACK TBoxWatcher::Tick(HWND, UINT, UINT_PTR, DWORD)
{
    if (Active)
        Active->Look();
}

void TBoxWatcher::Look()
{
    // A handler that waits lets this timer run again inside it.
    if (FInHandler)
        return;
    TSearch search{FOwner, {}};
    EnumThreadWindows(GetCurrentThreadId(), CollectOwned, reinterpret_cast<LPARAM>(&search));
    // Forgets windows that no longer exist, so a later window that gets a handle value used before
    // is handled again.
    for (auto it = FDone.begin(); it != FDone.end();)
        it = IsWindow(*it) ? std::next(it) : FDone.erase(it);
    for (const auto window : search.Found) {
        if (FDone.count(window))
            continue;
        // A window's first appearance only records it. With the 50 ms timer, a window found at one
        // tick is handed over at the next, about 50 ms later.
        if (FSeen.insert(window).second)
            continue;
        FSeen.erase(window);
        FDone.insert(window);
        ++FHandled;
        // The handler may run a modal loop that dispatches this timer again; the flag makes those
        // nested ticks return at once.
        FInHandler = true;
        FHandler(window);
        FInHandler = false;
    }
}

bool TBoxWatcher::IsMessageBox(HWND AWindow)
{
    return ClassOf(AWindow) == DialogClass && GetDlgItem(AWindow, MessageBoxTextId) != nullptr;
}

TBoxWatcher::TBox TBoxWatcher::ReadBox(HWND AWindow)
{
    TBox box;
    box.Window = AWindow;
    box.Title = TextOf(AWindow);
    std::vector<HWND> children;
    EnumChildWindows(AWindow, CollectChildren, reinterpret_cast<LPARAM>(&children));
    for (const auto child : children) {
        const auto kind = ClassOf(child);
        if (_wcsicmp(kind.c_str(), L"Static") == 0) {
            if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
                continue;
            const auto text = TextOf(child);
            if (text.empty())
                continue;
            box.Text += box.Text.empty() ? text : "\n" + text;
        } else if (_wcsicmp(kind.c_str(), L"Button") == 0 && IsWindowVisible(child)) {
            box.Buttons.push_back(TextOf(child));
        }
    }
    return box;
}

bool TBoxWatcher::Press(HWND AWindow, int AId)
{
    const auto button = GetDlgItem(AWindow, AId);
    if (!button)
        return false;
    // The click is posted rather than sent, so this returns before the dialog acts on it, and a
    // click that opens another modal window does not block the caller.
    PostMessageW(AWindow, WM_COMMAND, MAKEWPARAM(AId, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    return true;
}
