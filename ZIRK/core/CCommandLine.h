#pragma once
#include <optional>
#include <string>
#include <vector>

// The program's own switches: "-b" offline, "-c" online, "-s" no data-source dialog. Only the
// letter after the '-' counts, in either case; later switches override earlier ones, and
// everything else is left to others.
struct CCommandLine {
    std::optional<bool> online;
    bool skipDialog = false;

    static CCommandLine Parse(const std::vector<std::string>& args);
    // The arguments as one line, for the trace log.
    static std::string Join(const std::vector<std::string>& args);
};
