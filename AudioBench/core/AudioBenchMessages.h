#pragma once
#include "core/CModuleTable.h"
#include "core/WindowMessageNumbers.h"

// The audio module's window messages, WM_USER+800 to +819: what its core posts to its frame.
// IAudioBenchFrameMessages posts them and unpacks them into the frame's handlers; the panes
// and dialogs of the module number their own messages inside the same block.
constexpr unsigned WM_AB_RESTART_WORKER = WM_USER + 800;
constexpr unsigned WM_AB_LOCATE_MESSAGE = WM_USER + 801; // wParam the whole 64-bit message number
constexpr unsigned WM_AB_PLAY_STATE = WM_USER + 802;     // wParam 0 start, 1 pause, 2 stop
constexpr unsigned WM_AB_RELOAD_LOG = WM_USER + 803;
constexpr unsigned WM_AB_SET_TITLE = WM_USER + 804;
constexpr unsigned WM_AB_CLEAR = WM_USER + 805;
constexpr unsigned WM_AB_SET_FONT = WM_USER + 806;          // the font waits in the controller
constexpr unsigned WM_AB_CHANGE_DATABASE = WM_USER + 807;   // wParam the device
constexpr unsigned WM_AB_EXPORT_DONE = WM_USER + 808;       // an export's finish step waits in the controller
constexpr unsigned WM_AB_DEVICE_STATE = WM_USER + 809;      // wParam the device's link status, for the audio path pane
constexpr unsigned WM_AB_MODE_CHANGED = WM_USER + 810;      // the audio tree pane's mode value changed
constexpr unsigned WM_AB_RELOAD_TYPE_NAMES = WM_USER + 814;
constexpr unsigned WM_AB_EDIT_DONE = WM_USER + 816;         // the edit worker's outcome waits in the controller

// To the play-track dialog. From the frame, sent: the log it loads (lParam the path, a
// const std::string*), the database changed, the capture state (wParam 6037 to 6040). Its own:
// the play-position tick (posted by its timer) and a click on the chart (sent by the cursor
// listener, lParam a const double* of seconds). From its player (IPlayTrackMessages): the
// timeline is built or kept and plays (wParam 1; the waveform waits in the player), or there
// is nothing to play (wParam 0). 812 stays with the player: 808 and 816, which nothing else
// of the block names, are taken: the frame's export and another part of the module.
constexpr unsigned WM_AB_PT_NEW_LOG = WM_USER + 800;
constexpr unsigned WM_AB_PT_DATABASE_CHANGED = WM_USER + 807;
constexpr unsigned WM_AB_PLAYER_READY = WM_USER + 812;
constexpr unsigned WM_AB_PT_PLAY_POSITION = WM_USER + 817;
constexpr unsigned WM_AB_PT_CAPTURE_STATE = WM_USER + 818;
constexpr unsigned WM_AB_PT_MARKER = WM_USER + 819;

// To the audio path controller (IAudioPathMessages): device 2's link status (809 as the
// frame's, lParam the status), the image changed as a whole, and one module button's bypass
// state (wParam the button, lParam 1 active). To the audio path dialog: a right click on a
// module button (sent, wParam the button) before its menu opens, and the menu command chosen
// (posted, wParam the command).
constexpr unsigned WM_AB_PATH_REFRESH = WM_USER + 811;
constexpr unsigned WM_AB_PATH_UPDATE_BYPASS = WM_USER + 815;
constexpr unsigned WM_AB_PATH_RBUTTON = WM_USER + 817;
constexpr unsigned WM_AB_PATH_COMMAND = WM_USER + 818;

// The module's block, its row of the module table.
constexpr unsigned WM_AB_FIRST = WM_USER + 800;
constexpr unsigned WM_AB_LAST = WM_USER + 819;
static_assert(CModuleTable::IsMessageBlock("Audio", WM_AB_FIRST - WM_USER, WM_AB_LAST - WM_USER));
