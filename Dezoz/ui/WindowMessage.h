#pragma once
#include "core/WindowMessageNumbers.h"

// Window messages keep their numbers: WM_USER + n, delivered as CWindowMessageEvent.

// The main window's side of the module contract.
constexpr unsigned WM_MAINFRM_GETMENU = WM_USER + 101;
constexpr unsigned WM_MAINFRM_TOOLBAR = WM_USER + 102;
constexpr unsigned WM_MAINFRM_ACTIVATE_FRAME = WM_USER + 103;
constexpr unsigned WM_MAINFRM_REGISTER_PANE = WM_USER + 104;
constexpr unsigned WM_MAINFRM_UNREGISTER_PANE = WM_USER + 105;
