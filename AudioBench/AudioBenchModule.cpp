// The audio module's entry points, bound by name by the main program: Init makes the module
// (CAudioBenchManager: the document template "Audio" with menu 100, toolbar 13003, the trace
// log Audio.log); Term takes the toolbar back and closes the trace log.
#include "CAudioBenchManager.h"
#include "ui/CModuleEntry.h"

ZIRK_MODULE_EXPORT int Init(int)
{
    return CModuleEntry<CAudioBenchManager>::Init();
}

ZIRK_MODULE_EXPORT int Term(int)
{
    return CModuleEntry<CAudioBenchManager>::Term();
}
