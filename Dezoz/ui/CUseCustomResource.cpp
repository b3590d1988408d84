/*
 * Keeps one path per thread, the current resource module, and swaps it for the length of a scope.
 * The constructor resolves a file name against the objects the loader has mapped, saves the old
 * path and installs the new one; the destructor puts the old path back. Scopes on a thread must
 * therefore end in the reverse order of their start, as nested locals do.
 */
#include "CUseCustomResource.h"

#include "core/CNotifierHost.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <link.h>
// <elf.h> (through <link.h>) defines LL_NONE, the name of a trace-log level.
#undef LL_NONE
#include <system_error>

namespace {

// The user-interface thread's current resource module.
thread_local std::string t_current;

bool EndsWith(const std::string& text, const std::string& tail)
{
    // The size test comes first: with a tail longer than the text the unsigned subtraction would
    // wrap.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

struct Search {
    std::string file;
    std::string path;
    bool found = false;
};

// Callback of dl_iterate_phdr: a nonzero return ends the walk, so the first object with the wanted
// file name wins.
int MatchLoadedObject(dl_phdr_info* info, size_t, void* data)
{
    auto* search = static_cast<Search*>(data);
    // The loader reports the main program with an empty name; FindLoadedModule answers for it
    // before the walk.
    if (!info->dlpi_name || !*info->dlpi_name)
        return 0;
    if (std::filesystem::path(info->dlpi_name).filename() == search->file) {
        search->path = info->dlpi_name;
        search->found = true;
        return 1;
    }
    return 0;
}

} // namespace

std::string CUseCustomResource::ProgramFileName()
{
    // With an error code the read does not throw; on failure the name comes back empty.
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).filename().string();
}

std::string CUseCustomResource::LibraryFileName(const std::string& moduleFile)
{
    const std::string dll = ".dll";
    // The strict comparison leaves a bare ".dll" unchanged; "TraceDeck.dll" loses its last 4
    // characters and becomes "libTraceDeck.so".
    if (moduleFile.size() > dll.size() && EndsWith(moduleFile, dll))
        return "lib" + moduleFile.substr(0, moduleFile.size() - dll.size()) + ".so";
    return moduleFile;
}

bool CUseCustomResource::FindLoadedModule(const std::string& moduleFile, std::string& path)
{
    if (moduleFile.empty())
        return false;
    if (EndsWith(moduleFile, ".exe") || moduleFile == ProgramFileName()) {
        path.clear();
        return true;
    }
    Search search;
    search.file = LibraryFileName(moduleFile);
    dl_iterate_phdr(MatchLoadedObject, &search);
    if (search.found)
        path = search.path;
    return search.found;
}

CUseCustomResource::CUseCustomResource(const std::string& moduleFile, const char* sourceFile, int line)
{
    std::string path;
    if (FindLoadedModule(moduleFile, path)) {
        m_previous = t_current;
        t_current = path;
        // Stays false when the lookup fails, so the destructor then leaves the current path alone.
        m_switched = true;
        return;
    }
    char text[1024];
    std::snprintf(text, sizeof(text),
                  "Failed to change resource handle\n(System error: %s )\nMudule name: %s\nSource Files:%s, %i",
                  std::strerror(ENOENT), moduleFile.c_str(), sourceFile ? sourceFile : "", line);
    CNotifierHost::Instance().Show(text, "Error in - Use Custom Resource", INotifier::Error);
}

CUseCustomResource::~CUseCustomResource()
{
    if (m_switched)
        t_current = m_previous;
}

const std::string& CUseCustomResource::Current()
{
    return t_current;
}
