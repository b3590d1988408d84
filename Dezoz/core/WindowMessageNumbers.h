#pragma once
#include <cstdint>

// Window message numbers and parameters as the system numbers them (WM_USER + n). Qt-free,
// so that a worker in a feature's core can name the messages it posts; the Qt side delivers
// them (ui/WindowMessage.h). WPARAM is 64 bits wide: a message number fits one parameter.
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

constexpr unsigned WM_USER = 0x0400;

static_assert(sizeof(WPARAM) >= sizeof(uint64_t), "a 64-bit message number must fit one parameter");
