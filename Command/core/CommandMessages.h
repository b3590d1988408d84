#pragma once
#include "core/CModuleTable.h"
#include "core/WindowMessageNumbers.h"

// The AT command pane's window messages, WM_USER+900 and +901, both to the pane's dialog
// (IAtCommunicationDlgMessages); nothing else uses these numbers.
constexpr unsigned WM_AT_DEVICE_CHANGED = WM_USER + 900; // a device's link changed (IMC 6024)
constexpr unsigned WM_AT_FONT_SIZE = WM_USER + 901;      // the display font size changed (IMC 6069)

constexpr unsigned WM_AT_FIRST = WM_USER + 900;
constexpr unsigned WM_AT_LAST = WM_USER + 901;
static_assert(CModuleTable::IsMessageBlock("Command", WM_AT_FIRST - WM_USER, WM_AT_LAST - WM_USER));
