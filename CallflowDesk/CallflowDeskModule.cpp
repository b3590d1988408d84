// The signalling viewer module's entry points, bound by name by the main program: Init makes
// the module (CallflowDeskManager: the document template "CallflowDesk" with menu 128, toolbar
// 32001); Term takes the toolbar back and closes the module's trace log.
#include "CallflowDeskManager.h"
#include "ui/CModuleEntry.h"

ZIRK_MODULE_EXPORT int Init(int)
{
    return CModuleEntry<CallflowDeskManager>::Init();
}

ZIRK_MODULE_EXPORT int Term(int)
{
    return CModuleEntry<CallflowDeskManager>::Term();
}
