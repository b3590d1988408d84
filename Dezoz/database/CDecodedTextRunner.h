#pragma once
#include "core/CLatestRequestRunner.h"

#include <cstdint>
#include <mutex>
#include <string>

class CBankWrapper;
class IWorkerEventSink;

// The decoded text of a selected message, "Index:<number>\n<decoded text>", made off the
// user-interface thread: the message's stored ASN.1 payload is decoded through tshark on a
// named worker of the viewer. Only the latest selection counts: a selection made while an
// older one decodes supersedes it, and the older text is never shown.
//
// Threading: Request and TakeResult on the user-interface thread; the decode on the worker,
// which posts the viewer's message (wParam the request) to the sink when it is done. The
// destructor waits for a running decode (tshark has a time-out of its own).
class CDecodedTextRunner {
public:
    CDecodedTextRunner(CBankWrapper& database, IWorkerEventSink& events, std::string threadName, unsigned message);

    void Request(uint64_t number);
    // The text of the request, when it is still the latest; false otherwise.
    bool TakeResult(uint64_t request, std::string& text);
    // The text to show for the message, or empty when there is none (no payload, no protocol
    // for its kind, or a failed decode): then the pane keeps what it shows.
    static std::string DecodedText(CBankWrapper& database, uint64_t number);
    // What the pane shows of a message's decoded text.
    static std::string PaneText(uint64_t number, const std::string& decoded);

private:
    void OnResult(uint64_t request, const std::string& text);

    CBankWrapper& m_database;
    IWorkerEventSink& m_events;
    const unsigned m_message;
    std::mutex m_mutex;
    uint64_t m_resultRequest = 0;
    std::string m_result;
    CLatestRequestRunner m_runner; // last: it stops before the rest goes
};
