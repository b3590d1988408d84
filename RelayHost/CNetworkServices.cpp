/*
 * Carries out remote commands one at a time. The server's thread brings request text to OnReceive,
 * the parser passes each command through a ConnectionSink into the bounded queue, and Process
 * takes it from the front. CActionProcessor then decides between an immediate answer and a post
 * whose answer OnActionDone sends later. Separate mutexes guard the queue, the answer wait, and
 * the server's settings with its starts and stops.
 */
#include "CNetworkServices.h"

#include "CRequestParser.h"
#include "core/CLog.h"
#include "core/ImcMessageIds.h"
#include "core/ImcMessages.h"
#include "platform/CTextCodec.h"
#include "platform/IClock.h"

#include <algorithm>
#include <exception>

namespace {

// The tool reads the answer as UTF-8: bytes of a request that were not are shown as U+FFFD.
std::string ValidUtf8(const std::string& text)
{
    if (CTextCodec::IsValidUtf8(text))
        return text;
    // Only invalid text takes the way through UTF-16; valid text goes out byte for byte.
    return CTextCodec::Utf16ToUtf8(CTextCodec::Utf8ToUtf16(text));
}

} // namespace

// The parser's sink for one received request: queues on the service, answers to the
// request's connection.
class CNetworkServices::ConnectionSink final : public IRequestSink {
public:
    ConnectionSink(CNetworkServices& services, uint64_t connection) : m_services(services), m_connection(connection)
    {
    }
    bool Queue(IpcCommand command) override
    {
        // The parser knows nothing of connections. The number is stamped here so that the answer
        // finds its client and OnClosed can find the command.
        command.connection = m_connection;
        return m_services.QueueCommand(std::move(command));
    }
    void Reply(const std::string& answer, const std::string& action) override
    {
        m_services.SendResponse(m_connection, answer, action);
    }

private:
    CNetworkServices& m_services;
    uint64_t m_connection;
};

CNetworkServices::CNetworkServices(IRelayImcPort& imc, ITcpEndpoint& server, IClock& clock)
    : CThread("NetworkServices"), m_imc(imc), m_server(server), m_clock(clock), m_processor(imc)
{
    m_transfer.Listen(IMC_IPC_ACTION_DONE);
    m_transfer.Listen(IMC_TCP_SERVER_PORT);
}

CNetworkServices::~CNetworkServices()
{
    // The worker uses members of this class, so it has to be joined before they are destroyed.
    Stop();
}

void CNetworkServices::Start(const Settings& settings)
{
    {
        std::lock_guard lock(m_serverMutex);
        // Kept even when the server stays off: a later 6067 brings only a port and listens on this
        // address.
        m_settings = settings;
        // Set before Listen, so that the first client's request already finds a receiver.
        m_server.SetReceiver(this);
        if (settings.enabled)
            m_server.Listen(settings.address, settings.port);
    }
    m_transfer.Register(this);
    m_registered = true;
    // Requests received before the worker runs just wait in the queue.
    Create();
}

void CNetworkServices::Stop()
{
    // No 6067 may start the server again, and no delivery runs on in this object.
    if (m_registered) {
        m_transfer.Unregister();
        m_registered = false;
    }
    {
        // The lock ends before the join below, because AfterProcess takes the same mutex on the
        // worker. The receiver is cleared only after the server has stopped, so the last client's
        // OnClosed still arrives.
        std::lock_guard lock(m_serverMutex);
        m_server.Stop();
        m_server.SetReceiver(nullptr);
    }
    // The flag comes first, then the wake, then the join: the worker may be sleeping for a command
    // or for an answer, and the latter could last the full ten minutes. Commands still queued are
    // not carried out.
    StopThread(false);
    WakeAll();
    StopAndWait();
}

void CNetworkServices::WakeAll()
{
    // Taking each mutex orders the stop flag before the waiter's next look at it.
    {
        // A waiter that has read the flag as unset but does not sleep yet still holds the mutex.
        // Without this step the notification could fall into that gap and be lost.
        std::lock_guard lock(m_queueMutex);
    }
    m_queueCond.notify_all();
    {
        std::lock_guard lock(m_doneMutex);
    }
    m_doneCond.notify_all();
}

// Counts waiting commands only; the one being carried out has already left the queue.
size_t CNetworkServices::Queued() const
{
    std::lock_guard lock(m_queueMutex);
    return m_queue.size();
}

// True says that the text was a JSON object, not that its commands were accepted: a refusal by the
// full queue does not change the result.
bool CNetworkServices::ParserJsonString(const std::string& text, uint64_t connection)
{
    ConnectionSink sink(*this, connection);
    return CRequestParser::ParserJsonString(text, sink);
}

void CNetworkServices::OnReceive(uint64_t connection, std::string_view text)
{
    const std::string request(text.substr(0, text.find('\0')));
    ZLOG_INFO("Recv tcp data : %s", request.c_str());
    ParserJsonString(request, connection);
}

// Reaches only commands still queued. One that the worker has already taken runs on, and its
// answer fails in Send because the connection number no longer matches.
void CNetworkServices::OnClosed(uint64_t connection)
{
    size_t dropped = 0;
    {
        std::lock_guard lock(m_queueMutex);
        dropped = std::erase_if(m_queue, [&](const IpcCommand& c) { return c.connection == connection; });
    }
    if (dropped > 0)
        ZLOG_NOTICE("connection %llu ended: %zu of its commands dropped", static_cast<unsigned long long>(connection),
                    dropped);
}

bool CNetworkServices::QueueCommand(IpcCommand command)
{
    {
        std::lock_guard lock(m_queueMutex);
        // With 64 commands waiting the next one is refused. The command is moved only when there
        // is room, so the refusal below can still read its action and connection.
        if (m_queue.size() < kQueueBound) {
            m_queue.push_back(std::move(command));
            m_queueCond.notify_one();
            return true;
        }
    }
    ZLOG_WARNING("command queue full (%zu): %s refused", kQueueBound, command.action.c_str());
    // Sent after the queue lock is released, so a client that reads slowly does not keep the
    // worker from the queue.
    SendResponse(command.connection,
                 "Too many commands waiting (at most " + std::to_string(kQueueBound) + "): " + command.action +
                     " was refused, send it again later.",
                 "");
    return false;
}

void CNetworkServices::Process()
{
    while (!m_stop) {
        IpcCommand command;
        {
            std::unique_lock lock(m_queueMutex);
            m_queueCond.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            // Stopping wins over waiting commands, since the wait also ends when both hold.
            if (m_stop)
                break;
            command = std::move(m_queue.front());
            m_queue.pop_front();
        }
        try {
            // Runs without the queue lock, so requests can be queued during a long answer wait. An
            // exception costs only this command; the loop goes on.
            CarryOut(command);
        } catch (const std::exception& e) {
            ZLOG_ERROR("NetworkService error:%d (%s)", errno, e.what());
        }
    }
}

void CNetworkServices::AfterProcess()
{
    std::lock_guard lock(m_serverMutex);
    m_server.Stop();
}

void CNetworkServices::CarryOut(const IpcCommand& command)
{
    CActionProcessor::Outcome outcome = m_processor.Process(command);
    switch (outcome.kind) {
    case CActionProcessor::Outcome::Kind::None:
        break;
    case CActionProcessor::Outcome::Kind::Reply:
        // A post that comes with a Reply is not waited for; the client gets its answer at once.
        if (outcome.post)
            m_imc.Post(std::move(outcome.post));
        SendResponse(command.connection, outcome.answer, outcome.action);
        break;
    case CActionProcessor::Outcome::Kind::Wait:
        PostAndWait(command, std::move(outcome.post));
        break;
    }
}

void CNetworkServices::PostAndWait(const IpcCommand& command, CMessageRef<CMessage> message)
{
    uint64_t sequence = 0;
    {
        std::lock_guard lock(m_doneMutex);
        // The first post gets 1: m_waiting is 1 and m_answered still 0, so the loop below waits
        // until OnActionDone sets m_answered to 1. The next post gets 2 and the old 1 cannot end
        // its wait.
        sequence = ++m_sequence;
        m_waiting = sequence;
        m_waitingConnection = command.connection;
    }
    // Posted without m_doneMutex, because OnActionDone takes it and may run before Post returns.
    m_imc.Post(std::move(message));
    std::unique_lock lock(m_doneMutex);
    const uint64_t start = m_clock.NowMs();
    while (m_answered != sequence && !m_stop) {
        const uint64_t elapsed = m_clock.NowMs() - start;
        if (elapsed >= kAnswerWaitMs) {
            ZLOG_WARNING("no answer to %s,%s within %llu ms: going on", command.action.c_str(), command.option.c_str(),
                         static_cast<unsigned long long>(kAnswerWaitMs));
            break;
        }
        // Each wake without an answer waits only for the rest: after 200,000 ms another 400,000
        // remain. The check above keeps this unsigned difference from wrapping.
        m_clock.Wait(m_doneCond, lock, kAnswerWaitMs - elapsed);
    }
    // From here until the next post, an answer meets no wait and is dropped.
    m_waiting = 0;
}

long CNetworkServices::OnMsgReceived(CMessage* message)
{
    switch (message->GetMsgId()) {
    case IMC_IPC_ACTION_DONE:
        OnActionDone(message);
        break;
    case IMC_TCP_SERVER_PORT:
        OnServerPort(message);
        break;
    default:
        break;
    }
    return 0;
}

void CNetworkServices::OnActionDone(CMessage* message)
{
    const auto* done = dynamic_cast<const CMsgIpcActionDone*>(message);
    if (!done)
        return;
    std::unique_lock lock(m_doneMutex);
    // The second condition drops a repeated answer that arrives before the worker has woken and
    // cleared m_waiting.
    if (m_waiting == 0 || m_answered == m_waiting) {
        // It could reach a later client that asked nothing of the kind.
        ZLOG_WARNING("answer '%s' (%s) while no command waits: dropped", done->m_result.c_str(),
                     done->m_action.c_str());
        return;
    }
    // Set whether or not the send succeeds, so a client that has gone does not hold up the worker.
    m_answered = m_waiting;
    // Sent under the lock, so the worker's next answer cannot overtake it.
    SendResponse(m_waitingConnection, done->m_result.empty() ? "OK" : done->m_result, done->m_action);
    lock.unlock();
    m_doneCond.notify_all();
}

void CNetworkServices::OnServerPort(CMessage* message)
{
    const auto* request = dynamic_cast<const CMsgTcpServerPort*>(message);
    if (!request)
        return;
    // Stopping CTCPServer joins its thread while this mutex is held, so OnReceive and OnClosed
    // must never take it.
    std::lock_guard lock(m_serverMutex);
    if (!request->m_enable) {
        if (m_server.IsListening())
            m_server.Stop();
        m_settings.enabled = false;
        return;
    }
    // On port 10565, a message naming 10565 keeps the connected client, while 10566 stops the
    // server and listens anew. If an earlier Listen failed, the same port is tried again.
    if (m_server.IsListening()) {
        if (m_server.Port() == request->m_port)
            return;
        m_server.Stop();
    }
    m_settings.enabled = true;
    m_settings.port = request->m_port;
    m_server.Listen(m_settings.address, m_settings.port);
}

// Called on the worker, the server's thread and the IMC threads, partly with m_doneMutex held, so
// it must not take that mutex itself. An answer "OK" goes out as "Response:OK"; the action appears
// only in the log.
bool CNetworkServices::SendResponse(uint64_t connection, const std::string& answer, const std::string& action)
{
    const std::string reply = "Response:" + ValidUtf8(answer);
    const std::string prefix = action.empty() ? std::string() : "Action " + action + " resp, ";
    const bool sent = m_server.Send(connection, reply);
    // Read right after Send, before logging can change errno.
    const int error = sent ? 0 : errno;
    if (sent)
        ZLOG_INFO("%ssend %s success.", prefix.c_str(), reply.c_str());
    else
        ZLOG_WARNING("%ssend %s failed, %d", prefix.c_str(), reply.c_str(), error);
    return sent;
}
