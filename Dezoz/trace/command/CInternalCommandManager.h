#pragma once
#include "core/CMessageTransfer.h"
#include "core/CThread.h"
#include "core/ImcListener.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

class CBankWrapper;
class CCommandChannels;
class CInternalCommand;
class CZIRKMessage;
class IClock;
class IRamDumpActivity;

// Asks devices 0 and 1 for their software version when they start. The thread
// "CInternalCommandManager" watches the stream (through its receiver "ListenFunc") for a
// device's ready message, on which it starts that device's query, and for the version
// message, whose hexadecimal text it announces to all modules as IMC_UEVERSION. Both
// messages are recognised by ids looked up by name whenever a database is (re)loaded.
//
// Listens to IMC_DEVICE_CHANGED, IMC_GET_UEDBVERSION, IMC_STOP_GET_VERSION,
// IMC_REFRESH_DBVERSION, IMC_DATABASE_CHANGED and IMC_UEVERSION.
class CInternalCommandManager : public ImcListener, public CThread {
public:
    static constexpr uint32_t kUnknownId = 0xFFFFFFFFu;
    // Above this many waiting messages new ones are dropped.
    static constexpr size_t kQueueBound = 5000;
    // A version message carries more data bytes than this.
    static constexpr uint16_t kMinVersionData = 12;

    // The process's manager over the process's channels and database.
    static CInternalCommandManager* Instance();

    // A manager of its own; its thread runs at once.
    CInternalCommandManager(CCommandChannels& channels, CBankWrapper& bank, IClock& clock);
    ~CInternalCommandManager() override;

    // The ready message's id (the argument is not used); kUnknownId while unknown.
    unsigned long GetRdyId(int = 0) const { return m_readyId.load(); }
    uint32_t GetVersionId() const { return m_versionId.load(); }
    bool IsVersionKnown() const { return m_versionKnown.load(); }
    // True while the manager's thread receives the stream (shortly after construction).
    bool IsListening() const { return m_listening.load(); }
    // How many of devices 0 and 1 the link reports as connected.
    int GetAliveDevice() const;
    // Stops both devices' queries.
    void StopCmdThread();
    // Starts the device's query unless one runs or a dump is being captured.
    void StartSendCmdThread(int device);
    // Stops and starts the manager's thread.
    void StartListenThread();
    // Looks the two ids up in the loaded database.
    void Reload();
    // Where the query learns whether a RAM dump is being captured; null: never.
    void SetRamDumpActivity(const IRamDumpActivity* activity) { m_dumpActivity.store(activity); }
    CInternalCommand& Command(int device) const { return *m_commands[device == 1 ? 1 : 0]; }

    // The receiver's callback: the user data is the manager.
    static void SyncMessage(void* userData, std::shared_ptr<CZIRKMessage> message);
    void SyncMessage(std::shared_ptr<CZIRKMessage> message);

    long OnMsgReceived(CMessage* message) override;
    void StopThread(bool wait = true) override;

    // The version a message's data holds as hexadecimal text (at most 32 bytes of it are
    // read; an overflow gives 0xFFFFFFFF); 0 when it holds none.
    static uint32_t ReadVersion(const uint8_t* data, size_t length);

protected:
    void Process() override;

private:
    bool IsDumping() const;
    void Handle(const CZIRKMessage& message);
    void OnVersion(const CZIRKMessage& message);
    // The first of the candidates that the loaded database knows; false when none.
    bool LookUp(const char* const (*candidates)[3], size_t count, uint32_t& id) const;

    CCommandChannels& m_channels;
    CBankWrapper& m_bank;
    std::array<std::unique_ptr<CInternalCommand>, 2> m_commands;
    CMessageTransfer m_transfer;
    std::atomic<uint32_t> m_readyId{kUnknownId};
    std::atomic<uint32_t> m_versionId{kUnknownId};
    std::deque<std::shared_ptr<CZIRKMessage>> m_queue;
    std::mutex m_queueMutex;
    std::condition_variable m_queueCond;
    std::atomic<bool> m_versionKnown{false};
    std::atomic<bool> m_listening{false};
    std::mutex m_startMutex;
    std::atomic<const IRamDumpActivity*> m_dumpActivity{nullptr};
};
