#pragma once
#include <cstdint>

// Names of the device's task and signal ids that internal-message dumps carry by number
// only. They are constant: the database's signal enumeration and the signal-id name file
// are asked first for signals; tasks only ever come from here.
class CBuiltInNames {
public:
    // The task's name, or "UNKNOWN TASK".
    static const char* GetTaskName(uint16_t taskId);
    // The first name listed for the id, or "UNKNOWN SIGNAL".
    static const char* GetSignalName(uint16_t signalId);
    // How many signal names the table holds.
    static int GetSignalCount();
};
