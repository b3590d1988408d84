// The log viewer module's two entry points, bound by name by the main program: Init registers
// the document template "TraceDeck" (menu 324) and toolbar 301; GetIconResourceID reports
// bitmap 128. Init is the module's composition point: the only place its singletons are
// looked up (TraceDeckManager::Instance).
#include "CTraceDeckToolbar.h"
#include "TraceDeckManager.h"
#include "common/CDocumentTemplate.h"
#include "core/CLog.h"
#include "ui/CModuleManager.h"
#include "ui/CUseCustomResource.h"

#include <QToolBar>

#include <exception>

#define TRACEDECK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char* kModuleFile = "TraceDeck.dll";
constexpr int kIconId = 128;

} // namespace

TRACEDECK_EXPORT int Init(int)
{
    try {
        TraceDeckManager& manager = TraceDeckManager::Instance();
        CUseCustomResource resources(kModuleFile, __FILE__, __LINE__);
        CDocumentTemplate* tpl = manager.CreateTemplate();
        if (!manager.Manager().RegisterDocTpl(tpl))
            delete tpl;

        manager.Manager().SetToolbarLoader(CTraceDeckToolbar::Load);
        QToolBar* toolbar = nullptr;
        if (!manager.Manager().RegisterToolBar(CTraceDeckToolbar::kResourceId, toolbar)) {
            delete toolbar;
            return 0;
        }
        manager.UseToolBar(*toolbar);
        // Shown while a log viewer window is the active tab.
        manager.Manager().ShowToolBar(toolbar, 0);
        return 1;
    } catch (const std::exception& e) {
        ZLOG_ERROR("TraceDeck Init failed: %s", e.what());
        return 0;
    }
}

TRACEDECK_EXPORT int GetIconResourceID(int* id)
{
    CUseCustomResource resources(kModuleFile, __FILE__, __LINE__);
    if (id)
        *id = kIconId;
    return 1;
}
