// The database update library's one export, bound by name by whoever updates a database
// (nothing in this system calls it): runs the "CheckVersion" dialog modally and returns 1
// when it updated the database text, else 0. pcVersion receives the installed text's
// version as read before the dialog (-1 when none). Call on the user-interface thread of a
// running Qt application.
#include "CatalogSyncManager.h"
#include "core/ReadDbVersion.h"
#include "database/CBankWrapper.h"
#include "ui/CModuleEntry.h"

#include <QApplication>

#include <exception>

ZIRK_MODULE_EXPORT int DoUpdateDatabase(int device, int ueVersion, int* pcVersion)
{
    using Entry = CModuleEntry<CatalogSyncManager>;
    try {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) && Entry::Init())
            return Entry::Get()->Run(device, ueVersion, pcVersion);
        ZLOG_ERROR("no dialog without a Qt application and the configuration; nothing updated");
    } catch (const std::exception& e) {
        ZLOG_ERROR("the version check failed: %s", e.what());
    }
    if (pcVersion)
        *pcVersion = ReadDbVersion(CBankWrapper::GetDBFilePath());
    return 0;
}
