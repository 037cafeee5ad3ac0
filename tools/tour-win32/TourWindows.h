#pragma once

#include <windows.h>

#include <functional>
#include <string>

// Reading and driving the wizard's controls from the tour's own thread, which is the windows'
// thread: what a user would see and press, through the controls' own messages.

// The window's text (WM_GETTEXT) in UTF-8.
std::string TextOf(HWND AWindow);
// A list view's cell (LVM_GETITEMTEXT); its number of rows; the first selected row, -1 for none.
std::string ListViewText(HWND AList, int ARow, int AColumn);
int ListViewRows(HWND AList);
int ListViewSelectedRow(HWND AList);
// An IP address control's four fields as dotted text (IPM_GETADDRESS), and setting them
// (IPM_SETADDRESS: Wine ignores WM_SETTEXT there). An empty control reads as "".
std::string IpAddressText(HWND AControl);
void SetIpAddress(HWND AControl, const std::string& AAddress);
// What an IP address control's four fields show: their edit boxes' texts joined by dots, nothing
// for a field that has no room on the screen.
std::string IpAddressShown(HWND AControl);
bool IsChecked(HWND AButton);
bool IsShown(HWND AControl);
// A click as the user's (BM_CLICK).
void Click(HWND AButton);

// Lets the thread's windows run (messages, timers, painting) until ACondition holds or ALimitMs
// has passed in real time; false when the time ran out.
bool PumpUntil(const std::function<bool()>& ACondition, int ALimitMs);
void PumpFor(int AMilliseconds);
