#pragma once
#include "ui/WindowMessage.h"

// Window messages the main window handles besides the module contract. Code sends and posts
// them only through IMainFrameMessages, which also binds them to the window's handlers.
constexpr unsigned WM_MAINFRM_SAVE_WAIT = WM_USER + 200;        // wParam 1 show, 2 hide the save-wait dialog
constexpr unsigned WM_MAINFRM_STARTUP = WM_USER + 201;          // second phase of start-up
constexpr unsigned WM_MAINFRM_DEVICE_INDICATOR = WM_USER + 203; // wParam device; lParam status, protocol
constexpr unsigned WM_MAINFRM_LOADING_DATABASE = WM_USER + 204; // lParam +1 or -1
constexpr unsigned WM_MAINFRM_DATABASE_STATE = WM_USER + 205;   // wParam database state
constexpr unsigned WM_MAINFRM_RAMDUMP_READY = WM_USER + 206;    // IMC: CMsgRamDumpFileReady
constexpr unsigned WM_MAINFRM_SAVE_LOG_FILE = WM_USER + 208;   // Save Log File
constexpr unsigned WM_MAINFRM_AUTOSAVE_LOG = WM_USER + 209;     // IMC: CMsgAutoSaveLog
constexpr unsigned WM_MAINFRM_AUTOSAVE_STATE = WM_USER + 211;   // wParam 1 when auto-save is on
constexpr unsigned WM_MAINFRM_SAVE_LOG = WM_USER + 212;         // wParam 1, 2 without a path; IMC: CMsgSaveLog
constexpr unsigned WM_MAINFRM_DATABASE_CHANGED = WM_USER + 213; // wParam device
constexpr unsigned WM_MAINFRM_NEWLOG_LOADED = WM_USER + 214;    // IMC: CMsgNewLogLoaded
constexpr unsigned WM_MAINFRM_DATABASE_FORMAT = WM_USER + 215;  // wParam device; lParam chip type
constexpr unsigned WM_MAINFRM_OPENLOG_SAVECSV = WM_USER + 216;  // IMC: CMsgOpenLogAndSaveCSV
constexpr unsigned WM_MAINFRM_SAVING_SIZE = WM_USER + 217;      // IMC: CMsgSetSavingSizeAndFolder
constexpr unsigned WM_MAINFRM_DISPLAY_FONT = WM_USER + 219;     // IMC: CMsgSetDispFontSize
constexpr unsigned WM_MAINFRM_THROUGHPUT = WM_USER + 220;       // wParam bytes
constexpr unsigned WM_MAINFRM_DEVICE2_CONNECTED = WM_USER + 222;
constexpr unsigned WM_MAINFRM_TITLE_SUFFIX = WM_USER + 224;     // lParam: const std::string* suffix
// The two IMC notices whose work needs the window's widgets.
constexpr unsigned WM_MAINFRM_SYNC_TITLE = WM_USER + 230;     // IMC: CMsgSyncMainTitle
constexpr unsigned WM_MAINFRM_SYNC_SAVE_INFO = WM_USER + 231; // IMC: CMsgSyncSaveInfo
