#pragma once
#include "trace/road/DeviceLinkCallbacks.h"

class CCommProfile;
class CDeviceObserver;

// The calls of the main program and the modules into the device-link library, through the
// process's device observer, which owns the library (so nothing loads it twice). Each call looks its export up by name when it is made
// and is skipped when the library or the export is missing (the result says whether it ran).
// An exception thrown through a call is caught and logged, so a faulty library never ends
// the start-up or the shutdown.
//
// Threads: the caller's (the user-interface thread at start-up and shutdown, a module's Init
// and Term).
class CDeviceLinkCalls {
public:
    explicit CDeviceLinkCalls(CDeviceObserver& observer) : m_observer(observer) {}

    bool IsLoaded() const;
    // The library's "Init" with the given value.
    bool Init(int reserved);
    // The library's "Term" with the given value; a throw is logged "Quit Communication   exception".
    bool Term(int reserved);
    // The library's connection dialog; its result, or -1 when it cannot be shown.
    int ActiveDevDlg();
    // Throughput samples to the callback; true when the library took (or dropped) it.
    bool RegThroughputFunc(void* user, CommThroughputFunc callback);
    bool UnRegThroughputFunc(void* user, CommThroughputFunc callback);
    // Bytes of received data the library stored since Init; 0 without the function.
    unsigned long long GetStoredDumpSize();
    // Tells the library the chip type of the device's loaded database.
    bool SetDbNewFormat(int device, int chipType);

    // The serial port list: "(COM<n>) - <name>" texts, NUL-terminated, one per entry.
    static constexpr int kPortNameSize = 256;
    using PortName = char[kPortNameSize];
    // Fills names[0..capacity) and gives the number of ports found, which may exceed the
    // capacity; -1 without the function.
    int GetAllSerialPort(PortName* names, int capacity);
    // The record as the device's settings for its next opening; the library's result, -1
    // without the function.
    int SetCommSettings(const CCommProfile& profile);
    // Lets the library fill in the driver of the record's port; its result, -1 without the function.
    int UpdateCurrDrvName(CCommProfile& profile);

private:
    template <class Fn>
    Fn Find(const char* name) const;

    CDeviceObserver& m_observer;
};
