#pragma once

#include <algorithm>

#include "flow/Step.h"

// The control identifiers of the wizard's Windows windows. Every control is created with its id, so
// GetDlgItem(parent, id) finds it: the frame's controls under the main window, a page's controls
// under that page's window (TMainWindow::PageHandle), the adapter dialog's under the dialog. A name
// is its Qt counterpart's object name; a name several pages share is one id under each page.
// Values are part of what the tour relies on: add, never renumber.
enum TControlId : int {
    // The main window's frame.
    ciPnlTop = 1001,
    ciBvl2 = 1002,
    ciBvl1 = 1003,
    ciBtnHome = 1004,
    ciBtnPrev = 1005,
    ciBtnNext = 1006,
    ciBtnMenu = 1007,
    // The page windows themselves, under the main window: ciPageBase + the step's own number
    // (StepId), which stays when a step is inserted.
    ciPageBase = 1100,

    // Shared by several pages.
    ciLbl1 = 1201,
    ciLbl2 = 1202,
    ciLbl3 = 1203,
    ciLbl4 = 1204,
    ciLbl5 = 1205,
    ciLbl6 = 1206,
    ciLblInfo = 1207,
    ciLblStatus = 1208,
    ciGifProgress = 1209,
    ciBtnStop = 1210,
    ciListBox = 1211,
    ciMemInfo = 1212,
    ciIpStatic = 1213,
    ciIpMask = 1214,

    // The device search page.
    ciLvDevices = 1301,
    ciBtnStart = 1302,
    ciLblNext = 1303,

    // The work type page.
    ciLblDevice = 1401,
    ciLblFirmware = 1402,
    ciBvl = 1403,

    // The address pages.
    ciRbDynamicIP = 1501,
    ciRbStaticIP = 1502,
    ciIpGateway = 1503,
    ciChkProxy = 1504,
    ciBtnDefault = 1505,

    // The Wi-Fi network page.
    ciEdtPointName = 1601,
    ciEdtPointPassword = 1602,

    // The proxy check page.
    ciLblServiceInstalled = 1701,
    ciLblServiceStarted = 1702,
    ciLblRecomendation = 1703,

    // The work progress page.
    ciEdtStatus = 1801,
    ciLblResult = 1802,
    ciLblFinal = 1803,
    ciLblFinal2 = 1804,

    // The adapter dialog (with ciLblStatus, ciIpStatic, ciIpMask).
    ciRbDefault = 1901,
    ciRbCustom = 1902,
    ciLblIPStatic = 1903,
    ciLblIPMask = 1904,
    ciBtnApply = 1905,
    ciBtnCancel = 1906,
};

// The page windows' ids stay below the controls' own.
static_assert(ciPageBase + std::ranges::max(StepIds) < ciLbl1, "the page windows' ids run into the controls'");

// The window classes of our own windows, for finding them from outside.
inline constexpr const wchar_t* MainWindowClassName = L"OrvaneMainWindow";
inline constexpr const wchar_t* PageWindowClassName = L"OrvanePage";
inline constexpr const wchar_t* AdapterDialogClassName = L"OrvaneAdapterDialog";
