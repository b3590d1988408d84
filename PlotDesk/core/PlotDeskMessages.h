#pragma once
// The graph viewer's window messages: its block of the module table, named once.
#include "core/CModuleTable.h"
#include "core/WindowMessageNumbers.h"

constexpr unsigned WM_PD_SERIE_MOUSE_EVENT = WM_USER + 700; // a series mouse event (double click on a point)
constexpr unsigned WM_PD_CLEAR = WM_USER + 701;          // empty the graphs
constexpr unsigned WM_PD_START = WM_USER + 702;          // start drawing; lParam: the previous play state
constexpr unsigned WM_PD_PAUSE = WM_USER + 703;          // pause drawing; lParam: the previous play state
constexpr unsigned WM_PD_STOP = WM_USER + 704;           // stop drawing; lParam: the previous play state
constexpr unsigned WM_PD_SHOW_MESSAGE = WM_USER + 705;   // wParam: the message number to show
constexpr unsigned WM_PD_STATUS_TEXT = WM_USER + 706;    // a status bar's own: a pane's text waits in the bar
constexpr unsigned WM_PD_PLUGINS_RESET = WM_USER + 707;  // the analyser plug-ins were reset
constexpr unsigned WM_PD_FIRST = WM_USER + 700;
constexpr unsigned WM_PD_LAST = WM_USER + 707;
static_assert(CModuleTable::IsMessageBlock("PlotDesk", WM_PD_FIRST - WM_USER, WM_PD_LAST - WM_USER));
