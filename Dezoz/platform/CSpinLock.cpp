/*
 * Gives the processor away once the header's spinning has run long.
 */
#include "CSpinLock.h"

#include <sched.h>

void CSpinLock::Yield()
{
    sched_yield();
}
