#pragma once
// Every function libCommunications.so exports with C linkage: the device-link interface the
// core binds (trace/DeviceLinkApi.h) and what the main program and the AT command pane call.
#include "trace/road/DeviceLinkApi.h"

#define COMM_EXPORT __attribute__((visibility("default")))

// One entry of the serial port list: "(COM<n>) - <device path>", NUL-terminated.
constexpr int kCommPortNameSize = 256;
using CommPortName = char[kCommPortNameSize];

extern "C" {
// The main program: once after loading (reads the settings, opens the enabled devices),
// at shutdown (closes every device, stops the library's threads), and the connection dialog.
COMM_EXPORT int Init(int reserved);
COMM_EXPORT int Term(int reserved);
COMM_EXPORT int ActiveDevDlg();

// Bytes of received data stored in RecvDump since Init.
COMM_EXPORT unsigned long long global_comm_GetStoredDumpSize();
// The title of the log the Logger begins: the raw dumps from now on are "<title>.bin",
// "<title>_1.bin", ... (with their .tdf). An empty title says the log was finished: its dumps
// are closed now, and what comes next waits for the next title, or takes a "UE<n>_<time>" name
// when it must be stored first. 0, or 2 for a null title.
COMM_EXPORT int global_comm_SetRecvDumpTitle(const char* title);
// The chip type of the database just loaded for the device.
COMM_EXPORT int global_comm_SetDbNewFormat(int device, int chipType);

// The serial and pseudo-terminal ports found, written into names[0..capacity) (entries
// beyond the ports found are emptied); the number found, which may exceed capacity.
COMM_EXPORT int global_comm_GetAllSerialPort(CommPortName* names, int capacity);
// Takes the record as the device's settings for its next opening; 0, or 2 for a bad device.
COMM_EXPORT int global_comm_SetCommSettings(CCommProfile profile);
// Fills in the driver of the record's port; 0, or 2 without a record, 3 for an unknown port.
COMM_EXPORT int global_comm_UpdateCurrDrvName(CCommProfile* profile);
}

// Result codes beyond 0 (the core hands them on unchanged).
enum CommResult : int {
    COMM_OK = 0,
    COMM_TIMEOUT = 1,       // the device did not take the data in time
    COMM_BAD_ARGUMENT = 2,  // device number, data or record
    COMM_NO_PORT = 3,       // the settings name no port
    COMM_NOT_OPEN = 9,      // the device is not enabled or its port is closed
    COMM_IO_ERROR = 10,     // the port failed
};
