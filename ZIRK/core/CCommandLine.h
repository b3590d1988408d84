#pragma once
#include <optional>
#include <string>
#include <vector>

// The program's own switches: "-b" offline, "-c" online, "-s" no data-source dialog, in either
// case; "-h" or "--help" asks for the usage. Later switches override earlier ones. Any other
// argument that starts with '-' is an unknown switch (the caller refuses it); arguments without
// a leading '-' are left to others.
struct CCommandLine {
    std::optional<bool> online;
    bool skipDialog = false;
    bool help = false;
    std::vector<std::string> unknown;

    static CCommandLine Parse(const std::vector<std::string>& args);
    // The arguments as one line, for the trace log.
    static std::string Join(const std::vector<std::string>& args);
    // What --help prints.
    static const char* Usage();
};
