// A stand-in module with its own hidden copy of the job pool.
#include "storage/CJobManager.h"

extern "C" __attribute__((visibility("default"))) void* JobPoolProbeInstance()
{
    return CJobManager::Instance();
}
