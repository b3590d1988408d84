#pragma once
#include "CLiveRow.h"
#include "IPageListener.h"

#include <string>

class CMsgSavingTxtWithZip;
class CMsgSyncSaveInfo;

// The online job's listener (the frame in online mode). OnLogRangeReady comes on the
// user-interface thread once the paged file's range is known; OnRowsAppended on the
// user-interface thread with a batch taken out of the live row cache (what the listener leaves
// in it is freed on the parser's thread); the capture relays (OnStart, OnPause, OnStop,
// OnSyncSaveInfo, OnSavingTxtWithZip) on the IMC delivering thread.
class IProcessOnlineLogObject : public IPageListener {
public:
    virtual void OnLogRangeReady(const std::string& path) = 0;
    virtual void OnRowsAppended(LiveRows& rows) = 0;
    virtual void OnStart() = 0;
    virtual void OnPause() = 0;
    virtual void OnStop() = 0;
    virtual void OnSyncSaveInfo(CMsgSyncSaveInfo& message) = 0;
    virtual void OnSavingTxtWithZip(CMsgSavingTxtWithZip& message) = 0;
};
