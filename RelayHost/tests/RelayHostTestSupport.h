#pragma once
// Doubles for driving CNetworkServices without sockets: an IMC port that records what the
// service asks and answers posted requests as the modules would, and an endpoint that keeps
// the answers sent to the tool.
#include "CNetworkServices.h"
#include "IRelayImcPort.h"
#include "ITcpEndpoint.h"
#include "core/ImcMessages.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace relaytest {

// Records every request as a line ("start", "6053 <path>", "6059 <log>|<csv>", ...).
// A posted request is answered by a 6066 posted through the hub with the answer text, or at
// once inside Post (before the service begins to wait), or never.
class QueueImcPort final : public IRelayImcPort {
public:
    enum class Answer { Posted, AtOnce, Never };

    void SetPlayState(ECaptureAction state) { m_state = state; }
    void SetAnswer(Answer mode, std::string text = {})
    {
        std::lock_guard lock(m_mutex);
        m_mode = mode;
        m_text = std::move(text);
    }
    void SetServices(CNetworkServices* services) { m_services = services; }
    std::vector<std::string> Requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    ECaptureAction GetPlayState() override { return m_state; }
    void Start(const std::string&) override { Capture("start", CAPTURE_START); }
    void Pause(const std::string&) override { Capture("pause", CAPTURE_PAUSE); }
    void Stop(const std::string&) override { Capture("stop", CAPTURE_STOP); }
    void Post(CMessageRef<CMessage> message) override
    {
        Answer mode;
        std::string text;
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(Describe(*message));
            mode = m_mode;
            text = m_text;
        }
        if (message->GetMsgId() == IMC_SET_UART_PARAMETER || mode == Answer::Never)
            return;
        auto* done = new CMsgIpcActionDone;
        done->m_result = text;
        done->m_action = "test";
        if (mode == Answer::AtOnce && m_services)
            m_services->OnMsgReceived(done);
        else
            done->Post();
        done->DecRef();
    }

    static std::string Describe(CMessage& message)
    {
        if (auto* m = dynamic_cast<CMsgSaveLog*>(&message))
            return "6053 " + m->m_path;
        if (auto* m = dynamic_cast<CMsgUpdateDatabaseFile*>(&message))
            return "6054 " + m->m_path;
        if (auto* m = dynamic_cast<CMsgOpenLogAndSaveCSV*>(&message))
            return "6059 " + m->m_logFile + "|" + m->m_csvFile;
        if (auto* m = dynamic_cast<CMsgSetUart*>(&message))
            return "6064 " + std::to_string(m->m_comPort) + " " + std::to_string(m->m_baudRate);
        if (auto* m = dynamic_cast<CMsgSetSavingSizeAndFolder*>(&message))
            return "6065 " + std::to_string(m->m_fileSize) + " " + m->m_folder;
        if (auto* m = dynamic_cast<CMsgSaveCallflowToTxt*>(&message))
            return "6068 " + m->m_path;
        if (auto* m = dynamic_cast<CMsgSavePcap*>(&message))
            return "6074 " + m->m_path;
        return std::to_string(message.GetMsgId());
    }

private:
    void Capture(const char* what, ECaptureAction next)
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(what);
        m_state = next;
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::atomic<ECaptureAction> m_state{CAPTURE_STOP};
    Answer m_mode = Answer::Posted;
    std::string m_text;
    CNetworkServices* m_services = nullptr;
};

// Keeps every answer sent (whatever the connection) and what the service asked of the server.
class FakeEndpoint final : public ITcpEndpoint {
public:
    void SetReceiver(ITcpReceiver*) override {}
    bool Listen(const std::string& address, int port) override
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back("listen " + address + ":" + std::to_string(port));
        m_listening = true;
        m_port = port;
        return true;
    }
    void Stop() override
    {
        std::lock_guard lock(m_mutex);
        if (m_listening)
            m_calls.push_back("stop");
        m_listening = false;
    }
    bool IsListening() const override
    {
        std::lock_guard lock(m_mutex);
        return m_listening;
    }
    int Port() const override
    {
        std::lock_guard lock(m_mutex);
        return m_port;
    }
    bool Send(uint64_t, std::string_view bytes) override
    {
        std::lock_guard lock(m_mutex);
        m_sent.emplace_back(bytes);
        m_cond.notify_all();
        return true;
    }

    std::vector<std::string> Sent() const
    {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }
    std::vector<std::string> Calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // Waits until an answer equal to `text` was sent; its index, or nothing after the time.
    std::optional<size_t> WaitFor(const std::string& text, std::chrono::seconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock lock(m_mutex);
        std::optional<size_t> at;
        m_cond.wait_for(lock, timeout, [&] {
            for (size_t i = 0; i < m_sent.size(); ++i) {
                if (m_sent[i] == text)
                    at = i;
            }
            return at.has_value();
        });
        return at;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<std::string> m_sent;
    std::vector<std::string> m_calls;
    bool m_listening = false;
    int m_port = 0;
};

} // namespace relaytest
