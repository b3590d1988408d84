#pragma once
#include <string>
#include <vector>

// Where the program lives and where it may write.
class CAppPaths {
public:
    // Folder of the running executable; empty when it cannot be read.
    static std::string ProgramDir();
    // The program folder when writable, else $XDG_DATA_HOME/zirk (~/.local/share/zirk).
    // ZIRK_DATA_DIR overrides both, so a test or a second installation can keep its own data.
    static std::string DataDir();
    // DataDir() + "/" + name, created when missing.
    static std::string DataSubDir(const std::string& name);
    // Where to look for a file that the program ships and the user may change: the data
    // folder first (the user's copy), then the program folder; one entry when they are one.
    static std::vector<std::string> SearchDirs();
};
