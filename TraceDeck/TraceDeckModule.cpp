// The log viewer module's entry points, bound by name by the main program: Init makes the
// module (TraceDeckManager: the document template "TraceDeck" with menu 324, toolbar 301);
// GetIconResourceID reports bitmap 128. The module exports no LoadPane and no Term.
#include "TraceDeckManager.h"
#include "ui/CModuleEntry.h"
#include "ui/CUseCustomResource.h"

namespace {

constexpr int kIconId = 128;

} // namespace

ZIRK_MODULE_EXPORT int Init(int)
{
    return CModuleEntry<TraceDeckManager>::Init();
}

ZIRK_MODULE_EXPORT int GetIconResourceID(int* id)
{
    CUseCustomResource resources(TraceDeckManager::kModuleFile, __FILE__, __LINE__);
    if (id)
        *id = kIconId;
    return 1;
}
