#pragma once
#include <string>

// Scoped switch of the current resource module to a loaded module, named by its file:
// "TraceDeck.dll" or "libTraceDeck.so" for a library, "ZIRK.exe" or the executable's own
// name for the main program. A module that is not loaded raises the error box and switches
// nothing. Used on the user-interface thread.
class CUseCustomResource {
public:
    CUseCustomResource(const std::string& moduleFile, const char* sourceFile, int line);
    ~CUseCustomResource();
    CUseCustomResource(const CUseCustomResource&) = delete;
    CUseCustomResource& operator=(const CUseCustomResource&) = delete;

    bool Switched() const { return m_switched; }

    // Path of the current resource module; empty while it is the main program's default.
    static const std::string& Current();
    // The file the loader knows a module by: "X.dll" -> "libX.so"; other names unchanged.
    static std::string LibraryFileName(const std::string& moduleFile);
    // The main program's executable file name.
    static std::string ProgramFileName();
    // Path of the loaded object with that file name ("" for the main program), or false.
    static bool FindLoadedModule(const std::string& moduleFile, std::string& path);

private:
    std::string m_previous;
    bool m_switched = false;
};
