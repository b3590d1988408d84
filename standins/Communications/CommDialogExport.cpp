// The library's one export with a user interface: the connection dialog.
#include "CActiveDevDlg.h"
#include "CommunicationsApi.h"
#include "ExportGuard.h"

extern "C" COMM_EXPORT int ActiveDevDlg()
{
    return commexport::Guard("ActiveDevDlg", -1, [] { return CActiveDevDlg::Show(); });
}
