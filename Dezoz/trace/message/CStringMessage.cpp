/*
 * Reports the text type and otherwise behaves as the raw interpretation.
 */
#include "CStringMessage.h"

int CStringMessage::GetOmnitraceMessageType() const
{
    return OMNITRACE_MSG_STRING;
}

bool CStringMessage::IsStringMessage() const
{
    return true;
}
