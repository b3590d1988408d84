/*
 * Reports the RAM-dump type and inherits the rest from the raw interpretation.
 */
#include "CRamDumpMessage.h"

int CRamDumpMessage::GetOmnitraceMessageType() const
{
    return OMNITRACE_MSG_RAMDUMP;
}
