#pragma once
#include "IRequestSink.h"
#include "IpcCommand.h"

#include <string>

// Reads one remote request: a JSON object whose array "settings" holds command objects
// {"action": word, "option": text or object}. Each command goes to the sink in order; texts
// that are no JSON object, and commands whose values have the wrong JSON type, are answered
// through the sink with the protocol's error texts. Stateless; any thread.
class CRequestParser {
public:
    // Nesting beyond this is refused as not JSON (a request is three levels deep).
    static constexpr int kStackLimit = 64;

    // True when the text was a JSON object.
    static bool ParserJsonString(const std::string& text, IRequestSink& sink);
    // The code of the command's action word, compared without case; ACT_NONE when unknown.
    static int GetActionCode(const std::string& action);
    // The value of the leading decimal digits of a text (0 without any; capped at INT_MAX).
    static int LeadingNumber(const std::string& text);
};
