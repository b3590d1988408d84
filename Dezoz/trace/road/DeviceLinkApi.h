#pragma once
// The functions a device-link library exports with C linkage, as the core calls them. The
// core binds them by name at run time (never links them); a library includes this header so
// that the compiler checks its definitions against what the core expects.
#include "DeviceLinkCallbacks.h"

class CCommProfile;

extern "C" {
// 0 = handed to the link; any other value goes back to the sender unchanged.
int global_comm_SendCommand(int device, int protocol, unsigned char* data, int length);
// The callback gets every received message from then on.
int global_comm_RegMessageFunc(void* user, CommMessageFunc func);
// No callback runs after this returns.
int global_comm_UnregMessageFunc();
// 0 = the record was filled.
int global_comm_GetCommSettings(int device, CCommProfile* profile);
// 0 = registered.
int global_comm_RegStatusFunc(void* user, CommStatusFunc func);
// 1 = connected; anything else = not connected.
int global_comm_GetConnectionStatus(int device);
// 0 = link opened, closed.
int global_comm_EnableDev(int device);
int global_comm_DisableDev(int device);
// mode 1 switches to the dump speed, 0 back; non-zero = switched.
int global_comm_ChangeBaudrate(int device, int mode, int usb);
int global_comm_RegThroughputFunc(void* user, CommThroughputFunc func);
int global_comm_UnRegThroughputFunc(void* user, CommThroughputFunc func);
}

// Pointer types for binding the exports by name.
namespace devicelink {
using SendCommandFn = decltype(&global_comm_SendCommand);
using RegMessageFuncFn = decltype(&global_comm_RegMessageFunc);
using UnregMessageFuncFn = decltype(&global_comm_UnregMessageFunc);
using GetCommSettingsFn = decltype(&global_comm_GetCommSettings);
using RegStatusFuncFn = decltype(&global_comm_RegStatusFunc);
using GetConnectionStatusFn = decltype(&global_comm_GetConnectionStatus);
using EnableDevFn = decltype(&global_comm_EnableDev);
using DisableDevFn = decltype(&global_comm_DisableDev);
using ChangeBaudrateFn = decltype(&global_comm_ChangeBaudrate);
using RegThroughputFuncFn = decltype(&global_comm_RegThroughputFunc);
using UnRegThroughputFuncFn = decltype(&global_comm_UnRegThroughputFunc);
} // namespace devicelink
