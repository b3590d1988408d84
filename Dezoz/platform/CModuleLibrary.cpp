#include "CModuleLibrary.h"

#include <cerrno>
#include <dlfcn.h>
#include <link.h>
// <elf.h> (through <link.h>) defines LL_NONE, the name of a trace-log level.
#undef LL_NONE
#include <unistd.h>

CModuleLibrary::CModuleLibrary(const std::string& path) : m_path(path)
{
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* text = dlerror();
        m_errorText = text ? text : "";
        // The loader does not always leave errno set: ask the file system, else the file
        // is there but cannot be loaded (not a library, or a dependency is missing).
        m_errorCode = access(path.c_str(), R_OK) != 0 ? errno : ENOEXEC;
        return;
    }
    link_map* map = nullptr;
    if (dlinfo(m_handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
        m_loadedName = map->l_name;
}

CModuleLibrary::~CModuleLibrary()
{
    if (m_handle)
        dlclose(m_handle);
}

bool CModuleLibrary::Pin()
{
    if (!m_handle)
        return false;
    // Loaded already: this only marks it never to be unloaded, and takes one more reference.
    return dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

void* CModuleLibrary::Export(const char* name) const
{
    if (!m_handle || !name)
        return nullptr;
    // dlsym also searches the library's dependencies; an export of theirs is not the module's.
    void* symbol = dlsym(m_handle, name);
    return Owns(symbol) ? symbol : nullptr;
}

bool CModuleLibrary::Owns(const void* address) const
{
    if (!m_handle || !address || m_loadedName.empty())
        return false;
    Dl_info info{};
    return dladdr(address, &info) != 0 && info.dli_fname && m_loadedName == info.dli_fname;
}
