// The service library's entry points, bound by name by the main program.
#include "CRelayHostManager.h"

#define RELAYHOST_EXPORT extern "C" __attribute__((visibility("default")))

RELAYHOST_EXPORT void InitServices()
{
    CRelayHostManager::Instance().Start();
}

RELAYHOST_EXPORT void TermServices()
{
    CRelayHostManager::Instance().Stop();
}
