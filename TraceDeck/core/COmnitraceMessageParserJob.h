#pragma once
#include "ParsedRows.h"
#include "core/CThread.h"
#include "trace/road/CLiveMessageQueue.h"
#include "trace/road/COmnitraceMessageLooper.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class COmnitraceMessageParser;
class CZIRKMessage;
class IOmnitraceMessageObject;
struct TraceDeckServices;

// The log viewer's live feed: a receiver of the message dispatcher (a looper named
// "TraceDeck", registered and enabled from construction to destruction) queues every live
// message while at most kMaxWaiting wait, so up to kMaxWaiting + 1 wait; the rest are dropped
// and only counted (CLiveMessageQueue). The thread "OmnitraceMessageParserJob" takes everything
// that waits at once, renders the taken messages one at a time (COmnitraceMessageParser) and
// hands each row to the listeners.
//
// m_bDiscardNext throws the next parsed row away (a database change); m_nIntervalMs is a pause
// after each message (the load monitor's brake). Both are written from the IMC thread.
//
// Threading: listeners are added before Start and called on the parser thread. Stop ends the
// thread and throws away what waits; the destructor stops and leaves the dispatcher.
class COmnitraceMessageParserJob : public CThread {
public:
    static constexpr size_t kMaxWaiting = 1000;
    static constexpr const char* kReceiverName = "TraceDeck";

    explicit COmnitraceMessageParserJob(const TraceDeckServices& services);
    ~COmnitraceMessageParserJob() override;

    void AddListener(IOmnitraceMessageObject* listener);
    // Starts the thread when it is not running; 1.
    int Start();
    void Stop();

    // The looper's callback: user data is the job.
    static void OnLooperMessage(void* userData, std::shared_ptr<CZIRKMessage> message);
    void PushMessage(std::shared_ptr<CZIRKMessage> message);

    size_t GetQueuedCount() const { return m_queue.Count(); }
    // Messages dropped because the queue was full, since construction.
    uint64_t GetDroppedCount() const { return m_queue.Dropped(); }

    std::atomic<int> m_bDiscardNext{0};
    std::atomic<int> m_nIntervalMs{0};

protected:
    void Process() override;

private:
    void HandleMessage(const std::shared_ptr<CZIRKMessage>& message, COmnitraceMessageParser& parser);

    const TraceDeckServices& m_services;
    std::vector<IOmnitraceMessageObject*> m_lstListeners;
    Row m_row;
    CLiveMessageQueue m_queue{kMaxWaiting};
    // Last: it goes first, so no callback reaches a half-destroyed job.
    COmnitraceMessageLooper m_looper;
};
