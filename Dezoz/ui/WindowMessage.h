#pragma once
#include <cstdint>

// Window messages keep their numbers: WM_USER + n, delivered as CWindowMessageEvent.
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

constexpr unsigned WM_USER = 0x0400;

// The main window's side of the module contract.
constexpr unsigned WM_MAINFRM_GETMENU = WM_USER + 101;
constexpr unsigned WM_MAINFRM_TOOLBAR = WM_USER + 102;
constexpr unsigned WM_MAINFRM_ACTIVATE_FRAME = WM_USER + 103;
constexpr unsigned WM_MAINFRM_REGISTER_PANE = WM_USER + 104;
constexpr unsigned WM_MAINFRM_UNREGISTER_PANE = WM_USER + 105;
