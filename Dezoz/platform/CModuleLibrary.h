#pragma once
#include <string>

// A shared library loaded by absolute path (RTLD_NOW | RTLD_LOCAL) and closed with the object.
class CModuleLibrary {
public:
    // Loads the library; IsLoaded() tells whether it worked, ErrorCode()/ErrorText() why not.
    explicit CModuleLibrary(const std::string& path);
    ~CModuleLibrary();
    CModuleLibrary(const CModuleLibrary&) = delete;
    CModuleLibrary& operator=(const CModuleLibrary&) = delete;

    bool IsLoaded() const { return m_handle != nullptr; }
    const std::string& Path() const { return m_path; }
    // Why the load failed, as an errno value (2: no such file), and the loader's own text.
    int ErrorCode() const { return m_errorCode; }
    const std::string& ErrorText() const { return m_errorText; }

    // Keeps the library in the process after this object has closed it (for a library whose
    // objects outlive their loader); false when it is not loaded.
    bool Pin();

    // The address of a symbol the library itself exports, or null.
    void* Export(const char* name) const;
    // True when the address lies in this library's code or data, for example the
    // virtual table of an object whose class the library defines.
    bool Owns(const void* address) const;

private:
    std::string m_path;
    void* m_handle = nullptr;
    std::string m_loadedName; // the loader's name of the object, as dladdr reports it
    int m_errorCode = 0;
    std::string m_errorText;
};
