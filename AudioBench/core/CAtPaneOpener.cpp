/*
 * Loads the pane library on the first successful Open, keeps it for later calls, and runs its
 * LoadPane export on each one.
 */
#include "CAtPaneOpener.h"

#include "core/CLog.h"
#include "platform/CModuleLibrary.h"

#include <memory>

CAtPaneOpener::CAtPaneOpener(std::string programDir) : m_path(std::move(programDir) + "/" + kFile) {}

CAtPaneOpener::~CAtPaneOpener() = default;

bool CAtPaneOpener::Open()
{
    if (!m_library) {
        auto library = std::make_unique<CModuleLibrary>(m_path);
        if (!library->IsLoaded()) {
            ZLOG_WARNING("Load %s failed: %s", m_path.c_str(), library->ErrorText().c_str());
            return false;
        }
        if (!library->Pin())
            ZLOG_WARNING("%s may be unloaded with the audio module", m_path.c_str());
        // Stored only once loaded, so a failed load is tried again on the next Open, while a
        // failed pin is merely logged.
        m_library = std::move(library);
    }
    using LoadPaneFn = int (*)(int);
    const auto loadPane = reinterpret_cast<LoadPaneFn>(m_library->Export("LoadPane"));
    if (!loadPane) {
        ZLOG_WARNING("%s has no LoadPane", m_path.c_str());
        return false;
    }
    loadPane(0);
    return true;
}
