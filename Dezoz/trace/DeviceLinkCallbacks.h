#pragma once

// Callbacks that the device-link library calls.

// One received message. Called on the library's own thread; `data` is valid only during the
// call. Protocol 0 carries text (AT replies), 1 omnitrace messages, 2 RAM-dump data; other
// values are raw. `timeStamp` is the device's time stamp, `logSource` the message's source byte.
using CommMessageFunc = void (*)(void* user, int device, int protocol, unsigned char* data, int length,
                                 unsigned int timeStamp, unsigned char logSource);
