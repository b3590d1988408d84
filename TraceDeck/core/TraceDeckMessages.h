#pragma once
#include "core/WindowMessageNumbers.h"

// The window messages the log viewer's workers post to their own event sinks
// (IWorkerEventSink). Numbers are distinct across the module, the frame's own included, except
// where a worker's own sink keeps them apart.

// The page reader (COmnitraceFileParser).
constexpr unsigned WM_TD_PARSE_ROWS_READY = WM_USER + 446; // a batch of rows waits
constexpr unsigned WM_TD_PARSE_LOG_EMPTY = WM_USER + 449;  // the read produced no row
constexpr unsigned WM_TD_PARSE_LOG_BEGIN = WM_USER + 451;  // wParam first number read, lParam 1 backward
constexpr unsigned WM_TD_PARSE_LOG_END = WM_USER + 452;    // wParam last number read (or start), lParam 1 ok
constexpr unsigned WM_TD_PARSE_LOG_RELOAD = WM_USER + 459; // wParam first number of a newly loaded log
constexpr unsigned WM_TD_PARSE_LOG_CLOSE = WM_USER + 435;  // a new log is about to be loaded
constexpr unsigned WM_TD_PARSE_LOG_RANGE = WM_USER + 453;  // the read's index range, in the reader
constexpr unsigned WM_TD_PARSE_LOG_LOCATED = WM_USER + 454; // wParam the number looked up; result in the reader

// The log jobs: what an IMC handler learnt, applied on the user-interface thread.
constexpr unsigned WM_TD_JOB_LOADING_LOG = WM_USER + 433;  // a new log is about to be loaded
constexpr unsigned WM_TD_JOB_LOG_LOADED = WM_USER + 434;   // wParam first, lParam last; path in the job
constexpr unsigned WM_TD_JOB_RANGE_FAILED = WM_USER + 439; // the box's text in the job

// The bookmark store's writer.
constexpr unsigned WM_TD_BOOKMARK_FILE_BUSY = WM_USER + 450;  // another process holds the file
constexpr unsigned WM_TD_BOOKMARK_BATCH_READ = WM_USER + 460; // a batch's messages were read
constexpr unsigned WM_TD_BOOKMARK_LOADED = WM_USER + 437;     // a log's bookmarks were read (CacheLater)

// The text and CSV export (CTextLogSavedJob).
constexpr unsigned WM_TD_SAVE_LOG_PREPARED = WM_USER + 448; // wParam 1 when the log and its range were found
constexpr unsigned WM_TD_SAVE_LOG_PROGRESS = WM_USER + 456; // wParam the number just read
constexpr unsigned WM_TD_SAVE_LOG_START = WM_USER + 457;    // wParam from; to in the job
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
// The search dialog (CFindDialogLogic) and its results window, to their own sinks.
constexpr unsigned WM_TD_FIND_REACH_EOF = WM_USER + 442;  // a collecting scan read to the range's end
constexpr unsigned WM_TD_FIND_STOPPED = WM_USER + 443;    // a collecting scan ended before it
constexpr unsigned WM_TD_FIND_LOG_RANGE = WM_USER + 444;  // wParam the log's first, lParam its last
constexpr unsigned WM_TD_FIND_READ_ERROR = WM_USER + 445; // wParam the last number read
constexpr unsigned WM_TD_FOUND_SAVED = WM_USER + 440;     // the results' CSV file is written (CFoundCsvSaver)
// The progress dialog (CDlgProgress).
constexpr unsigned WM_TD_PROGRESS_POS = WM_USER + 427;   // wParam the bar position
constexpr unsigned WM_TD_PROGRESS_CLOSE = WM_USER + 428; // hide and delete the dialog

// The workers' range, for the sinks that deliver it.
constexpr unsigned WM_TD_FIRST = WM_USER + 400;
constexpr unsigned WM_TD_LAST = WM_USER + 467;
