#pragma once
#include "CSimDevice.h"

#include <functional>
#include <string>
#include <vector>

// The command line of the simulator program.
struct CDevsimOptions {
    int devices = 1;          // trace devices
    int atPorts = 0;          // AT ports beside them
    int chip = 100;           // chip family whose database is played
    std::string database;     // a database text instead of the program folder's
    std::string keyFile;      // its key file instead of the usual one
    std::string linkPrefix;   // symbolic links <prefix>0, <prefix>1, ... to the ports
    bool bootNow = false;     // announce the devices at start, before any PC connects
    std::string toLog;        // write a log of --count messages with its index instead of playing
    uint64_t firstNumber = 0; // the log's first message number
    uint32_t dataSize = 0;    // the log's trace messages padded to this many data bytes
    CSimDevice::Options device;

    // False with the reason (or the help text, with help set) when the line is not understood.
    bool Parse(const std::vector<std::string>& args, std::string& error, bool& help);
    static const char* Usage();

private:
    // The dump mode's options; false for an option that is none of them.
    bool ParseDump(const std::string& option, const std::function<const std::string&()>& value);
};
