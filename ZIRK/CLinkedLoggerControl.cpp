#include "CLinkedLoggerControl.h"

#include "core/CLogger.h"

void CLinkedLoggerControl::Create()
{
    CLogger::Instance();
    m_created = true;
}

void CLinkedLoggerControl::Stop()
{
    // Without a Create there is nothing to stop, and no Logger is made only to be stopped.
    if (m_created)
        CLogger::Instance()->Stop();
}
