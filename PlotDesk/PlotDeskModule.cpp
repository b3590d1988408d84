// The graph viewer module's entry points, bound by name by the main program: Init makes the
// module (PlotDeskManager: the document template "PlotDesk" with menu "&Graph", toolbar 9017)
// and starts the graph container; Term stops the container.
#include "PlotDeskManager.h"
#include "ui/CModuleEntry.h"

ZIRK_MODULE_EXPORT int Init(int)
{
    return CModuleEntry<PlotDeskManager>::Init();
}

ZIRK_MODULE_EXPORT int Term(int)
{
    return CModuleEntry<PlotDeskManager>::Term();
}

ZIRK_MODULE_EXPORT int GetIconResourceID(int* id)
{
    if (id)
        *id = static_cast<int>(PlotDeskManager::kTemplateId);
    return 1;
}
