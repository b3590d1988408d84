#pragma once
#include "CLogLevelCommands.h"
#include "CUeFilterCommands.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class IAtCommandLink;

// The device side of the AT filter dialogs ("Log Filter" and "UE Filter"): every exchange
// with the device's AT channel runs here, one after the other, on the worker thread "ATFilter"
// that this object starts and joins (Stop, or the destructor). The dialogs only show what it
// holds: the log levels read or set, the hardware masks, the software levels as the device
// has them and as edited since, and whether a software Sync succeeded.
//
// Every request ends with its Done called once, on the worker thread, with an Answer: the
// message boxes to show in order and whether the channel was down (the dialog then brings up
// the AT command pane). Requests made after Stop are dropped unanswered. The getters and
// setters lock and may be called from any thread.
class CATFilterExchange {
public:
    static constexpr int kTimeoutMs = 5000;
    static constexpr const char* kUnavailable =
        "AT Command's device is unavailable, please open command pane and open uart.!";
    static constexpr const char* kSwSyncFailed = "Send AT Command to get swLogFilterLevel failed, please check it!";
    static constexpr const char* kSwCompleted = "Update data to UE completed!";

    using LevelBytes = CUeFilterCommands::LevelBytes;

    struct Answer {
        bool unavailable = false;           // the channel was down; nothing was sent
        bool ok = false;                    // the request did what it was for
        std::vector<std::string> messages;  // boxes to show, in order
        std::optional<uint32_t> online;     // masks read by a hardware Sync
        std::optional<uint32_t> offline;
    };
    using Done = std::function<void(const Answer&)>;

    explicit CATFilterExchange(IAtCommandLink& link);
    ~CATFilterExchange();
    CATFilterExchange(const CATFilterExchange&) = delete;
    CATFilterExchange& operator=(const CATFilterExchange&) = delete;

    // Whether the device's AT channel is up (asked on the caller's thread).
    bool IsAlive();
    // The answer to a request made while the channel is down.
    static Answer UnavailableAnswer();

    // Ends the worker after the request under way; queued ones are dropped. Idempotent.
    void Stop();

    // ---- "Log Filter" ----
    // Reads the levels; ok tells whether they were read (the state text shows them or "Unknown").
    void ReadLevels(Done done);
    // Sets the global level, or one owner's when useOwner; the texts name a list entry.
    void ApplyLevel(const std::string& levelText, const std::string& ownerText, bool useOwner, Done done);
    // The state text for a read that succeeded (ok) or failed.
    std::string LevelStateText(bool ok) const;

    // ---- "UE Filter", hardware ----
    void ApplyMasks(uint32_t online, uint32_t offline, Done done);
    void SyncMasks(Done done);

    // ---- "UE Filter", software ----
    // Owners 0 to 15 with all modules at level 0, as the page assumes before any Sync.
    void ResetSoftwareOwners();
    // An owner's levels: its pending bytes, else its device bytes, else all zero.
    LevelBytes Levels(uint32_t owner) const;
    void SetPending(uint32_t owner, const LevelBytes& bytes);
    void ClearPending();
    // Writes the owners whose pending bytes differ from the device's.
    void ApplySoftware(Done done);
    void SyncSoftware(Done done);
    bool SoftwareSynced() const;
    CUeFilterCommands::OwnerBytes DeviceLevels() const;

private:
    void Post(std::function<Answer()> task, Done done);
    void Run();
    // False (with the message in the answer) when the channel is down.
    bool CheckChannel(Answer& answer);
    bool Send(const std::string& command, std::vector<std::string>& replies);
    void LogReply(const char* what, const std::vector<std::string>& replies) const;

    Answer DoReadLevels();
    Answer DoApplyLevel(const std::string& levelText, const std::string& ownerText, bool useOwner);
    Answer DoApplyMasks(uint32_t online, uint32_t offline);
    Answer DoSyncMasks();
    Answer DoApplySoftware();
    Answer DoSyncSoftware();
    bool WriteSoftware(const std::vector<uint32_t>& changed, const CUeFilterCommands::OwnerBytes& device,
                       const CUeFilterCommands::OwnerBytes& pending, bool synced, std::vector<uint32_t>& written);

    IAtCommandLink& m_link;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::pair<std::function<Answer()>, Done>> m_queue; // under m_mutex
    bool m_stopping = false;
    uint16_t m_logLevel = 0;
    CLogLevelCommands::OwnerLevels m_ownerLevels{};
    std::optional<uint32_t> m_onlineMask;
    std::optional<uint32_t> m_offlineMask;
    CUeFilterCommands::OwnerBytes m_deviceLevels;
    CUeFilterCommands::OwnerBytes m_pendingLevels;
    bool m_softwareSynced = false;
    std::thread m_worker; // last: starts once the members above exist
};
