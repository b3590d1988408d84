#pragma once

// Callbacks that the device-link library calls, each on one of the library's own threads.

class CSystemTime;

// One received message. `data` is valid only during the call. Protocol 0 carries text (AT
// replies), 1 omnitrace messages, 2 RAM-dump data; other values are raw. `timeStamp` is the
// device's time stamp, `logSource` the message's source byte.
using CommMessageFunc = void (*)(void* user, int device, int protocol, unsigned char* data, int length,
                                 unsigned int timeStamp, unsigned char logSource);

// A device's link changed: `status` 1 means connected; `protocolType` is 0 for AT text, 1 for
// raw trace data; the meaning of `extra` is the library's.
using CommStatusFunc = void (*)(void* user, int device, int status, int protocolType, int extra);

// One throughput sample of the link: when it was taken and its value.
using CommThroughputFunc = void (*)(void* user, CSystemTime* time, unsigned int throughput);
