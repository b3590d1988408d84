#pragma once
#include "core/CModuleTable.h"
#include "core/WindowMessageNumbers.h"

// The signalling viewer's window messages, WM_USER+600 to +613: what its core posts to its
// frame. ICallflowDeskFrameMessages posts them and unpacks them into the frame's handlers;
// nothing else uses these numbers.
constexpr unsigned WM_CF_CHANGE_DATABASE = WM_USER + 600; // wParam device, lParam 1 for a newly loaded log
constexpr unsigned WM_CF_SET_TITLE = WM_USER + 601;
constexpr unsigned WM_CF_CLEAR_MESSAGES = WM_USER + 602;
constexpr unsigned WM_CF_RESTART_WORKER = WM_USER + 603;
constexpr unsigned WM_CF_SHOW_MESSAGE = WM_USER + 604; // wParam the whole 64-bit message number
constexpr unsigned WM_CF_PLAY_STATE = WM_USER + 605;   // wParam 0 start, 1 pause, 2 stop
constexpr unsigned WM_CF_RELOAD_LOG = WM_USER + 606;
constexpr unsigned WM_CF_FAVORITE_CLOSED = WM_USER + 607;
constexpr unsigned WM_CF_SAVE_TEXT = WM_USER + 608; // a remote text export waits in the exporter
constexpr unsigned WM_CF_SET_FONT_SIZE = WM_USER + 609;
constexpr unsigned WM_CF_SYNC_SAVE_INFO = WM_USER + 610; // a saved log's text cache waits in the exporter
constexpr unsigned WM_CF_SAVE_PCAP = WM_USER + 611;      // a remote pcap export waits in the exporter
// The decoded text of the selected message is ready: wParam the decode request's number.
constexpr unsigned WM_CF_DECODED_TEXT = WM_USER + 612;
// An export finished: wParam the export's request number (CCallflowExporter::TakeResult).
constexpr unsigned WM_CF_EXPORT_DONE = WM_USER + 613;

// The module's block, its row of the module table.
constexpr unsigned WM_CF_FIRST = WM_CF_CHANGE_DATABASE;
constexpr unsigned WM_CF_LAST = WM_CF_EXPORT_DONE;
static_assert(CModuleTable::IsMessageBlock("CallflowDesk", WM_CF_FIRST - WM_USER, WM_CF_LAST - WM_USER));
