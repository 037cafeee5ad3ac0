/*
 * Wraps the messages a tour sends to the product's controls from the windows' own thread. These
 * cover reading texts, list view cells and IP address fields, pressing buttons, and running the
 * message loop while waiting. Texts are converted from UTF-16 to UTF-8. PumpUntil lets windows
 * paint and timers, such as a box watcher's, fire while the tour waits.
 */
#include "TourWindows.h"

#include <commctrl.h>

#include <array>
#include <chrono>
#include <vector>

#include <fmt/format.h>

#include "platform/IPv4Text.h"
#include "platform/WideText_win32.h"

namespace {

constexpr int CellTextLimit = 512;
constexpr DWORD PumpSliceMs = 10;

} // namespace

std::string TextOf(HWND AWindow)
{
    const auto length = SendMessageW(AWindow, WM_GETTEXTLENGTH, 0, 0);
    // One extra character leaves room for the terminator that WM_GETTEXT writes, and the copied
    // count then trims the string.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const auto copied = SendMessageW(AWindow, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied));
    return platform::WideToUtf8(text);
}

std::string ListViewText(HWND AList, int ARow, int AColumn)
{
    std::array<wchar_t, CellTextLimit> text{};
    LVITEMW item{};
    item.iSubItem = AColumn;
    item.pszText = text.data();
    item.cchTextMax = static_cast<int>(text.size());
    // The returned count is the number of characters copied, so a cell longer than 511 characters
    // comes back cut.
    const auto length =
        SendMessageW(AList, LVM_GETITEMTEXTW, static_cast<WPARAM>(ARow), reinterpret_cast<LPARAM>(&item));
    return platform::WideToUtf8(std::wstring_view(text.data(), static_cast<std::size_t>(length)));
}

int ListViewRows(HWND AList)
{
    return static_cast<int>(SendMessageW(AList, LVM_GETITEMCOUNT, 0, 0));
}

int ListViewSelectedRow(HWND AList)
{
    // Starting from -1 makes the search begin at the first row.
    return static_cast<int>(SendMessageW(AList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

std::string IpAddressText(HWND AControl)
{
    if (SendMessageW(AControl, IPM_ISBLANK, 0, 0))
        return {};
    DWORD address = 0;
    SendMessageW(AControl, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
    return fmt::format("{}.{}.{}.{}", FIRST_IPADDRESS(address), SECOND_IPADDRESS(address), THIRD_IPADDRESS(address),
                       FOURTH_IPADDRESS(address));
}

void SetIpAddress(HWND AControl, const std::string& AAddress)
{
    const auto parsed = platform::ParseIPv4(AAddress);
    // Text that does not parse clears the control rather than leaving its old address.
    if (!parsed) {
        SendMessageW(AControl, IPM_CLEARADDRESS, 0, 0);
        return;
    }
    const auto& octets = *parsed;
    SendMessageW(AControl, IPM_SETADDRESS, 0, MAKEIPADDRESS(octets[0], octets[1], octets[2], octets[3]));
}

std::string IpAddressShown(HWND AControl)
{
    std::vector<HWND> fields;
    EnumChildWindows(
        AControl,
        [](HWND AField, LPARAM AList) {
            reinterpret_cast<std::vector<HWND>*>(AList)->push_back(AField);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&fields));
    std::string shown;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // A field with no room shows nothing, whatever it holds.
        RECT room{};
        GetClientRect(fields[i], &room);
        const bool visible = IsWindowVisible(fields[i]) && room.right > room.left && room.bottom > room.top;
        // Fields are joined in the order the enumeration gives them. For example, with the third
        // field squeezed to zero size the result reads like "10.0..5".
        shown += (i == 0 ? "" : ".") + (visible ? TextOf(fields[i]) : std::string());
    }
    return shown;
}

bool IsChecked(HWND AButton)
{
    return SendMessageW(AButton, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool IsShown(HWND AControl)
{
    return AControl && IsWindowVisible(AControl);
}

void Click(HWND AButton)
{
    // The message is sent, so this returns only after the button's handler has run, including any
    // modal loop the click opens.
    SendMessageW(AButton, BM_CLICK, 0, 0);
}

bool PumpUntil(const std::function<bool()>& ACondition, int ALimitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ALimitMs);
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // The condition is checked after each drain of the queue, so it is checked at least once,
        // even with a limit of 0.
        if (ACondition())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Sleeps up to 10 ms, but wakes as soon as any input or message arrives.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, PumpSliceMs, QS_ALLINPUT);
    }
}

void PumpFor(int AMilliseconds)
{
    // The condition never holds, so this always runs for the full time.
    PumpUntil([] { return false; }, AMilliseconds);
}
