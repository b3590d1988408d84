// A stand-in Logger for the main window's tests: its exports record their calls (and throw
// when the probe asks them to).
#include "TestModuleProbe.h"

#include <stdexcept>
#include <string>

#define ZIRK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

TestModuleProbe* g_probe = nullptr;

int Note(const std::string& event)
{
    if (!g_probe)
        return 0;
    g_probe->events.push_back(event);
    if (g_probe->throwInExport)
        throw std::runtime_error(event + " failed");
    return 1;
}

} // namespace

ZIRK_EXPORT void ZirkTestAttachProbe(TestModuleProbe* probe)
{
    g_probe = probe;
}

ZIRK_EXPORT void ImportLog()
{
    Note("ImportLog");
}

ZIRK_EXPORT int OpenSDLog()
{
    return Note("OpenSDLog");
}

ZIRK_EXPORT int GetActiveDlg()
{
    return Note("GetActiveDlg");
}

ZIRK_EXPORT int OnOpenDragDropFiles(const char* path)
{
    return Note(std::string("drop '") + path + "'");
}

ZIRK_EXPORT int OnOpenLogAndSaveCsv(const char* log, const char* csv)
{
    return Note(std::string("csv ") + log + " " + csv);
}
