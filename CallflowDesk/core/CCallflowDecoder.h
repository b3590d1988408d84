#pragma once
#include "database/CDecodedTextRunner.h"

// The signalling viewer's decoder of the selected message: the shared decoded-text runner on
// the worker "CallflowDecode", posting WM_CF_DECODED_TEXT.
class CCallflowDecoder : public CDecodedTextRunner {
public:
    static constexpr const char* kThreadName = "CallflowDecode";

    CCallflowDecoder(CBankWrapper& database, IWorkerEventSink& events);
};
