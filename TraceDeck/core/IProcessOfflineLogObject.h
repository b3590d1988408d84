#pragma once
#include "IPageListener.h"

#include <cstdint>
#include <string>

class CMsgSaveCSVOnly;

// The saved-log job's listener (the frame in offline mode). OnLoadingNewLog and
// OnNewLogLoaded come on the user-interface thread; OnSaveCsvOnly in the sender's call of
// IMC 6060, so that the listener can take the request (set its m_accepted) there.
class IProcessOfflineLogObject : public IPageListener {
public:
    virtual void OnLoadingNewLog() = 0;
    virtual void OnNewLogLoaded(const std::string& path, uint64_t first, uint64_t last) = 0;
    virtual void OnSaveCsvOnly(CMsgSaveCSVOnly& request) = 0;
};
