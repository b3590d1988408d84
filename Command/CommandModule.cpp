// The AT command pane module's entry point, bound by name by the main program, the audio
// tuning module and the AT filter dialogs: LoadPane makes the pane once (CommandsManager) and
// registers it as the docking pane "Command" at every call. The argument is ignored. The
// module exports no Init and no Term.
#include "CommandsManager.h"
#include "ui/CModuleEntry.h"

ZIRK_MODULE_EXPORT int LoadPane(int)
{
    return CommandsManager::LoadPane();
}
