#pragma once
// The main window's IMC side, for tests: registers the main window's 25 ids and answers
// as the main window does. Queries (log folder, database loaded, play state) are answered
// in place, on the sender's thread. A Start, Pause, Stop or Clear request (flag false) is
// re-posted as a new message with the flag true, the same sender and (not for Clear) the
// play state before the action; then the play state changes. Flagged copies are ignored.
// Results as the main program's endpoint (CImcBridge) gives them: -1 for the four requests
// and for ids without a handler, 0 otherwise.
// Header-only: any test program linked with Dezoz can include it.
#include "core/CLog.h"
#include "core/CMessageTransfer.h"
#include "core/ImcListener.h"
#include "core/ImcMessages.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace zirktest {

class FakeMainWindowImc final : public ImcListener {
public:
    static constexpr uint32_t kIds[] = {6024, 6027, 6026, 6034, 6036, 6037, 6038, 6039, 6040, 6041, 6046, 6048, 6050,
                                        6051, 6053, 6054, 6055, 6057, 6058, 6059, 6065, 6069, 6070, 6073, 6074};

    // other: answers the ids this double does not act on itself (by default none).
    explicit FakeMainWindowImc(std::function<long(CMessage*)> other = {}) : m_other(std::move(other))
    {
        for (uint32_t id : kIds)
            m_transfer.Listen(id);
        m_transfer.Register(this);
    }
    ~FakeMainWindowImc() { m_transfer.Unregister(); }
    FakeMainWindowImc(const FakeMainWindowImc&) = delete;
    FakeMainWindowImc& operator=(const FakeMainWindowImc&) = delete;

    void SetLoggingPath(const std::string& folder)
    {
        std::lock_guard lock(m_mutex);
        m_loggingPath = folder;
    }
    // A non-zero version means the device's database is loaded.
    void SetDatabaseVersion(int device, uint32_t version)
    {
        std::lock_guard lock(m_mutex);
        m_dbVersions[device] = version;
    }
    void SetPlayState(ECaptureAction state) { m_playState = state; }
    ECaptureAction PlayState() const { return m_playState; }

    // Every id received, in arrival order (requests and their flagged copies alike).
    std::vector<uint32_t> ReceivedIds() const
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

    long OnMsgReceived(CMessage* message) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_received.push_back(message->GetMsgId());
        }
        switch (message->GetMsgId()) {
        case IMC_GET_LOGGINGPATH:
            if (auto* m = dynamic_cast<CMsgGetLoggingPath*>(message)) {
                std::lock_guard lock(m_mutex);
                m->m_folder = m_loggingPath;
            }
            return 0;
        case IMC_GET_ISDATABSELOADED:
            if (auto* m = dynamic_cast<CMsgIsDatabaseLoaded*>(message)) {
                std::lock_guard lock(m_mutex);
                auto it = m_dbVersions.find(m->m_device);
                m->m_loaded = it != m_dbVersions.end() && it->second != 0;
            }
            return 0;
        case IMC_GET_PLAYSTATE:
            if (auto* m = dynamic_cast<CMsgGetPlayState*>(message))
                m->m_playState = m_playState;
            return 0;
        case IMC_START:
            return Capture<CMsgStart>(message, CAPTURE_START);
        case IMC_PAUSE:
            return Capture<CMsgPause>(message, CAPTURE_PAUSE);
        case IMC_STOP:
            return Capture<CMsgStop>(message, CAPTURE_STOP);
        case IMC_CLEAR:
            return Capture<CMsgClear>(message, CAPTURE_UNKNOWN);
        case IMC_IPC_LOG_SAVE_READY:
        case IMC_ADD_TO_FAVORITE:
            ZLOG_ERROR("IMC Handler not found, id:%d", static_cast<int>(message->GetMsgId()));
            return -1;
        default:
            return m_other ? m_other(message) : 0;
        }
    }

private:
    template <class T>
    long Capture(CMessage* message, ECaptureAction next)
    {
        auto* request = dynamic_cast<T*>(message);
        if (!request || request->m_fromMainWindow)
            return -1;
        auto* copy = new T;
        copy->m_sender = request->m_sender;
        copy->m_fromMainWindow = true;
        if constexpr (!std::is_same_v<T, CMsgClear>)
            copy->m_playState = m_playState;
        copy->Post();
        copy->DecRef();
        if (next != CAPTURE_UNKNOWN)
            m_playState = next;
        return -1;
    }

    std::function<long(CMessage*)> m_other;
    CMessageTransfer m_transfer;
    mutable std::mutex m_mutex;
    std::string m_loggingPath;
    std::map<int, uint32_t> m_dbVersions;
    std::atomic<ECaptureAction> m_playState{CAPTURE_START};
    std::vector<uint32_t> m_received;
};

} // namespace zirktest
