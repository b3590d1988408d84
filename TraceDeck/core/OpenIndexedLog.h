#pragma once
#include <string>

class CLogExtFile;
class COmnitraceFile;

// Opens a log for reading and its index (.lif beside it), as the page readers do. False, with a
// WARNING naming the file and the reason, when either cannot be opened. Opens files: never on the
// user-interface thread.
bool OpenIndexedLog(const std::string& path, CLogExtFile& index, COmnitraceFile& log);
