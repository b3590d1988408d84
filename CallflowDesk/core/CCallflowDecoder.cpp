/*
 * Hands the shared runner a callback that captures the sink by reference, so the sink must outlive
 * the decoder.
 */
#include "CCallflowDecoder.h"

#include "ICallflowDeskFrameMessages.h"

CCallflowDecoder::CCallflowDecoder(CBankWrapper& database, IWorkerEventSink& events)
    : CDecodedTextRunner(database, kThreadName, [&events](uint64_t request) {
          return ICallflowDeskFrameMessages::PostDecodedText(&events, request);
      })
{
}
