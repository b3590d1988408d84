#pragma once
#include "database/CDecodedTextRunner.h"

class IWorkerEventSink;

// The signalling viewer's decoder of the selected message: the shared decoded-text runner on
// the worker "CallflowDecode", posting the frame's "decoded text" (WM_USER+612) to its sink.
class CCallflowDecoder : public CDecodedTextRunner {
public:
    static constexpr const char* kThreadName = "CallflowDecode";

    CCallflowDecoder(CBankWrapper& database, IWorkerEventSink& events);
};
