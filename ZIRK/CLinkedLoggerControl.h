#pragma once
#include "core/ILoggerControl.h"

// The start-up session's way to the Logger the program links (libLogger.so): Create makes
// the process's CLogger, Stop stops it. The module host's dlopen of the same file shares that
// copy, so Stop stays safe after the module was closed. User-interface thread.
class CLinkedLoggerControl : public ILoggerControl {
public:
    void Create() override;
    void Stop() override;

private:
    bool m_created = false;
};
