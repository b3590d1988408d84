#pragma once
// Opening a log for a zirk-tool command: read-only, and refused when the file is no log.
#include <string>

class COmnitraceFile;

// Opens path read-only; false after printing why ("zirk-tool <command>: ..."): it cannot be
// read, or it is not a log file (COmnitraceFile::LooksLikeLog).
bool OpenLogToRead(COmnitraceFile& log, const std::string& path, const char* command);
