#pragma once
#include "core/WindowMessageNumbers.h"

// The database update dialog's window messages, WM_USER+1000 to +1009: the library is no
// hosted module, so its block is recorded beside the main program's in the table of window
// message ranges (ui/CWindowMessageRanges.h), which holds these numbers to it.
constexpr unsigned WM_CS_FIRST = WM_USER + 1000;
constexpr unsigned WM_CS_LAST = WM_USER + 1009;

// The controller's worker ended an update; the outcome waits in the controller.
constexpr unsigned WM_CS_UPDATE_DONE = WM_USER + 1000;
