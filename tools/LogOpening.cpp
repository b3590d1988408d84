/*
 * Opens a log read-only for a command and prints the reason when it cannot be read or is no log.
 */
#include "LogOpening.h"

#include "storage/COmnitraceFile.h"

#include <cstdio>

bool OpenLogToRead(COmnitraceFile& log, const std::string& path, const char* command)
{
    if (!log.Open(path, 0, 0, 1)) {
        const std::string& why = log.GetLastErrorText();
        // Some error texts already name the path; it is added only to those that do not.
        if (why.find(path) == std::string::npos)
            std::fprintf(stderr, "zirk-tool %s: cannot read %s: %s\n", command, path.c_str(), why.c_str());
        else
            std::fprintf(stderr, "zirk-tool %s: %s\n", command, why.c_str());
        return false;
    }
    if (log.LooksLikeLog())
        return true;
    log.Close();
    std::fprintf(stderr, "zirk-tool %s: not a log file: %s\n", command, path.c_str());
    return false;
}
