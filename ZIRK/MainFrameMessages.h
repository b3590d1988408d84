#pragma once
#include "ui/WindowMessage.h"

// Window messages the main window handles besides the module contract. Code sends and posts
// them only through IMainFrameMessages, which also binds them to the window's handlers.
constexpr unsigned WM_MAINFRM_STARTUP = WM_USER + 201;      // second phase of start-up
constexpr unsigned WM_MAINFRM_TITLE_SUFFIX = WM_USER + 224; // lParam: const std::string* suffix
