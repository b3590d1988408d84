#pragma once
#include "core/CModuleTable.h"
#include "core/WindowMessageNumbers.h"

// The log viewer's window messages, WM_USER+400 to +467, by receiver. Each receiver has one
// typed messages class (I<Receiver>Messages) that posts them and unpacks them into its
// handlers; nothing else uses these numbers. Numbers are distinct across the module except
// where two receivers' own sinks keep them apart.

// The window's logic (CTraceDeckController, ITraceDeckFrameMessages).
constexpr unsigned WM_TD_FRM_ROW_UP = WM_USER + 400; // row keys: Up, Down, Page Up,
constexpr unsigned WM_TD_FRM_ROW_DOWN = WM_USER + 401; // Page Down, Home, End
constexpr unsigned WM_TD_FRM_ROW_PAGE_UP = WM_USER + 402;
constexpr unsigned WM_TD_FRM_ROW_PAGE_DOWN = WM_USER + 403;
constexpr unsigned WM_TD_FRM_ROW_HOME = WM_USER + 404;
constexpr unsigned WM_TD_FRM_ROW_END = WM_USER + 405;
constexpr unsigned WM_TD_FRM_GOTO = WM_USER + 406;            // wParam the message number
constexpr unsigned WM_TD_FRM_SELECT_TARGET = WM_USER + 407;   // the go-to target is on the page
constexpr unsigned WM_TD_FRM_TOGGLE_BOOKMARK = WM_USER + 408; // Ctrl+F2
constexpr unsigned WM_TD_FRM_GOTO_DIALOG = WM_USER + 409;     // Ctrl+G, the window's own
constexpr unsigned WM_TD_FRM_OUT_OF_RANGE = WM_USER + 410;
constexpr unsigned WM_TD_FRM_CLEAR = WM_USER + 411; // offline Clear
constexpr unsigned WM_TD_FRM_OFFLINE_RELOAD = WM_USER + 412;
constexpr unsigned WM_TD_FRM_SAME_RESULTS = WM_USER + 414; // wParam 0 bookmark, 1 unbookmark
constexpr unsigned WM_TD_FRM_READ_FINISHED = WM_USER + 416; // wParam ok, lParam the number
constexpr unsigned WM_TD_FRM_BEGIN = WM_USER + 417;
constexpr unsigned WM_TD_FRM_END = WM_USER + 418;
constexpr unsigned WM_TD_FRM_ONLINE_BEGIN = WM_USER + 419;
constexpr unsigned WM_TD_FRM_ONLINE_END = WM_USER + 420;
constexpr unsigned WM_TD_FRM_NO_MESSAGE = WM_USER + 421;
constexpr unsigned WM_TD_FRM_START = WM_USER + 422;
constexpr unsigned WM_TD_FRM_PAUSE = WM_USER + 423;
constexpr unsigned WM_TD_FRM_STOP = WM_USER + 424;
constexpr unsigned WM_TD_FRM_ONLINE_CLEAR = WM_USER + 425;
constexpr unsigned WM_TD_FRM_SAME_ABORT = WM_USER + 426; // the progress dialog's Abort
constexpr unsigned WM_TD_FRM_SAME_STARTED = WM_USER + 429;
constexpr unsigned WM_TD_FRM_SAME_PROGRESS = WM_USER + 430; // wParam the position
constexpr unsigned WM_TD_FRM_SAME_FINISHED = WM_USER + 431; // wParam the position
constexpr unsigned WM_TD_FRM_RELOAD = WM_USER + 432;
constexpr unsigned WM_TD_FRM_TITLE = WM_USER + 436;
constexpr unsigned WM_TD_FRM_FILE_TASK = WM_USER + 438; // a file step's finish waits (CTaskThread)
constexpr unsigned WM_TD_FRM_DISPLAY_FONT = WM_USER + 441;    // the font in the controller
constexpr unsigned WM_TD_FRM_DATABASE = WM_USER + 442;        // wParam the device
constexpr unsigned WM_TD_FRM_DECODED_TEXT = WM_USER + 455;    // wParam the decode request
constexpr unsigned WM_TD_FRM_EXPORT_PROGRESS = WM_USER + 465; // the path in the controller
constexpr unsigned WM_TD_FRM_SAVE_CACHE = WM_USER + 466;      // the saved log in the controller
constexpr unsigned WM_TD_FRM_RESHOW = WM_USER + 467;

// The page reader (COmnitraceFileParser). The read's events carry its serial in lParam above
// the flag bit.
constexpr unsigned WM_TD_PARSE_ROWS_READY = WM_USER + 446;  // a batch of rows waits
constexpr unsigned WM_TD_PARSE_LOG_EMPTY = WM_USER + 449;   // the read produced no row
constexpr unsigned WM_TD_PARSE_LOG_BEGIN = WM_USER + 451;   // wParam first number read, flag backward
constexpr unsigned WM_TD_PARSE_LOG_END = WM_USER + 452;     // wParam last number read (or start), flag ok
constexpr unsigned WM_TD_PARSE_LOG_RELOAD = WM_USER + 459;  // wParam first number of a newly loaded log
constexpr unsigned WM_TD_PARSE_LOG_CLOSE = WM_USER + 435;   // a new log is about to be loaded
constexpr unsigned WM_TD_PARSE_LOG_RANGE = WM_USER + 453;   // the read's index range, in the reader
constexpr unsigned WM_TD_PARSE_LOG_LOCATED = WM_USER + 454; // wParam the number looked up; result in the reader

// The saved-log job (CProcessOfflineJob): what an IMC handler learnt, applied on the
// user-interface thread.
constexpr unsigned WM_TD_JOB_LOADING_LOG = WM_USER + 433;  // a new log is about to be loaded
constexpr unsigned WM_TD_JOB_LOG_LOADED = WM_USER + 434;   // wParam first, lParam last; path in the job
constexpr unsigned WM_TD_JOB_RANGE_FAILED = WM_USER + 439; // the box's text in the job

// The bookmark store (CBookmarkStore), from its writer.
constexpr unsigned WM_TD_BOOKMARK_FILE_BUSY = WM_USER + 450;  // another process holds the file
constexpr unsigned WM_TD_BOOKMARK_BATCH_READ = WM_USER + 460; // a batch's messages were read
constexpr unsigned WM_TD_BOOKMARK_LOADED = WM_USER + 437;     // a log's bookmarks were read (CacheLater)

// The text and CSV export (CTextLogSavedJob).
constexpr unsigned WM_TD_SAVE_LOG_PREPARED = WM_USER + 448; // wParam 1 when the log and its range were found
constexpr unsigned WM_TD_SAVE_LOG_PROGRESS = WM_USER + 456; // wParam the number just read
constexpr unsigned WM_TD_SAVE_LOG_START = WM_USER + 457;    // wParam from, lParam to
constexpr unsigned WM_TD_SAVE_LOG_END = WM_USER + 458;      // wParam the last number read, lParam the result

// The search worker (CFindWorkflow); its own sink, so numbers the page reader also uses do not meet.
constexpr unsigned WM_TD_SEARCH_MSG_PARSED = WM_USER + 447;   // found records wait in the worker
constexpr unsigned WM_TD_SEARCH_LOG_PROGRESS = WM_USER + 453; // wParam the number just read
constexpr unsigned WM_TD_SEARCH_LOG_BEGIN = WM_USER + 454;    // wParam the index's first, lParam its last
constexpr unsigned WM_TD_SEARCH_LOG_END = WM_USER + 455;      // wParam the last number read, lParam 1 ok
constexpr unsigned WM_TD_SEARCH_RESET = WM_USER + 461;        // a new log is about to be loaded
constexpr unsigned WM_TD_SEARCH_REACH_END = WM_USER + 462;    // wParam the last number read, lParam 1 ok
constexpr unsigned WM_TD_SEARCH_MSG_FOUND = WM_USER + 463;    // wParam the hit
constexpr unsigned WM_TD_SEARCH_REACH_BEGIN = WM_USER + 464;  // wParam the last number read, lParam 1 ok

// The search dialog (CFindDialogLogic) and its results window's saver (CFoundCsvSaver), to
// their own sinks.
constexpr unsigned WM_TD_FIND_REACH_EOF = WM_USER + 442;  // a collecting scan read to the range's end
constexpr unsigned WM_TD_FIND_STOPPED = WM_USER + 443;    // a collecting scan ended before it
constexpr unsigned WM_TD_FIND_LOG_RANGE = WM_USER + 444;  // wParam the log's first, lParam its last
constexpr unsigned WM_TD_FIND_READ_ERROR = WM_USER + 445; // wParam the last number read
constexpr unsigned WM_TD_FOUND_SAVED = WM_USER + 440;     // the results' CSV file is written

// The progress dialog (CDlgProgress), posted by the window.
constexpr unsigned WM_TD_PROGRESS_POS = WM_USER + 427;   // wParam the bar position
constexpr unsigned WM_TD_PROGRESS_CLOSE = WM_USER + 428; // hide and delete the dialog

// The module's block, its row of the module table.
constexpr unsigned WM_TD_FIRST = WM_USER + 400;
constexpr unsigned WM_TD_LAST = WM_USER + 467;
static_assert(CModuleTable::IsMessageBlock("TraceDeck", WM_TD_FIRST - WM_USER, WM_TD_LAST - WM_USER));
