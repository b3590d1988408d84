#include "CCallflowDecoder.h"

#include "CallflowDeskMessages.h"

CCallflowDecoder::CCallflowDecoder(CBankWrapper& database, IWorkerEventSink& events)
    : CDecodedTextRunner(database, events, kThreadName, WM_CF_DECODED_TEXT)
{
}
