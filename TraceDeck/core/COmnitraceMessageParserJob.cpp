/*
 * Carries live messages from the dispatcher to the listeners across a thread boundary. The
 * looper's callback only queues; the job's own thread takes the queue in batches, renders each
 * message and calls the listeners in the order they were added. The listener list has no lock, so
 * it must be complete before the thread starts. Stopping discards both the queue and the unhandled
 * rest of a batch.
 */
#include "COmnitraceMessageParserJob.h"

#include "COmnitraceMessageParser.h"
#include "IOmnitraceMessageObject.h"
#include "TraceDeckServices.h"
#include "core/CLog.h"
#include "trace/message/CZIRKMessage.h"

namespace {
// How long the idle thread sleeps before it looks at its stop flag again.
constexpr std::chrono::milliseconds kIdleWait{5};
} // namespace

COmnitraceMessageParserJob::COmnitraceMessageParserJob(const TraceDeckServices& services)
    : CThread("OmnitraceMessageParserJob"), m_services(services)
{
    m_looper.SetName(kReceiverName);
    m_looper.SetCallback(&COmnitraceMessageParserJob::OnLooperMessage, this);
    // Registration comes last because messages may arrive from then on, and the callback must
    // already be set.
    m_looper.Register(true, services.dispatcher);
}

COmnitraceMessageParserJob::~COmnitraceMessageParserJob()
{
    // The thread reads the listener list, so it has to end before the list is cleared. Messages
    // that arrive before Unregister still find a living queue.
    Stop();
    m_lstListeners.clear();
    m_looper.Unregister();
}

void COmnitraceMessageParserJob::AddListener(IOmnitraceMessageObject* listener)
{
    m_lstListeners.push_back(listener);
}

int COmnitraceMessageParserJob::Start()
{
    if (!IsRunning())
        Create();
    return 1;
}

void COmnitraceMessageParserJob::Stop()
{
    // The flag is set before the wake-up, so the woken thread finds it set. The queue is cleared
    // only after the thread has ended.
    m_stop = true;
    m_queue.Wake();
    StopAndWait();
    m_queue.Clear();
}

void COmnitraceMessageParserJob::OnLooperMessage(void* userData, std::shared_ptr<CZIRKMessage> message)
{
    static_cast<COmnitraceMessageParserJob*>(userData)->PushMessage(std::move(message));
}

void COmnitraceMessageParserJob::PushMessage(std::shared_ptr<CZIRKMessage> message)
{
    if (message)
        m_queue.Push(std::move(message));
}

void COmnitraceMessageParserJob::Process()
{
    // Belongs to this run of the thread, so the device renderers are reused from message to
    // message and made anew after a restart.
    COmnitraceMessageParser parser(m_services);
    CLiveMessageQueue::Batch taken;
    while (!m_stop.load()) {
        if (taken.empty())
            m_queue.TakeAll(taken, kIdleWait, m_stop);
        for (; !taken.empty() && !m_stop.load(); taken.pop_front()) {
            m_queue.InHand();
            HandleMessage(taken.front(), parser);
            // Read again after each message, so a changed pause already applies to the rest of the
            // batch in hand.
            const int interval = m_nIntervalMs.load();
            if (interval > 0)
                WaitForStop(std::chrono::milliseconds(interval));
        }
    }
}

void COmnitraceMessageParserJob::HandleMessage(const std::shared_ptr<CZIRKMessage>& message,
                                               COmnitraceMessageParser& parser)
{
    try {
        // The parser leaves the row untouched for a filtered message; without this, the previous
        // row would go out again under the new number.
        m_row.clear();
        parser.Process(message, m_row);
        // Reads and resets in one atomic step, so setting the flag several times before a message
        // still costs one row.
        if (m_bDiscardNext.exchange(0) != 0)
            return;
        if (m_row.empty())
            return;
        const uint64_t number = message->GetMessageNumber();
        for (IOmnitraceMessageObject* listener : m_lstListeners)
            listener->OnParsedMessage(number, m_row);
    } catch (...) {
        // Caught per message: a throwing listener keeps the later listeners from getting this row,
        // but the thread goes on with the next message.
        ZLOG_ERROR("Exception  HandleMessage.");
    }
}
