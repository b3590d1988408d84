// The sample module's entry point, bound by name by the main program: Init makes the module
// (NoteDeskManager: the document template "NoteDesk").
#include "NoteDeskManager.h"
#include "ui/CModuleEntry.h"

ZIRK_MODULE_EXPORT int Init(int)
{
    return CModuleEntry<NoteDeskManager>::Init();
}
