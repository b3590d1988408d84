/*
 * Reads and writes a device's log filter settings with AT commands and keeps a copy of what the
 * device is known to hold. The public read, apply and sync calls only queue a task; one worker
 * thread runs the tasks in order, and each sends its commands, updates the copies and gives an
 * Answer to its Done callback. m_mutex guards the queue, the stop flag and the copies, but is not
 * held while a command waits for its reply, so getters such as Levels are not blocked by a slow
 * device. Software levels are first collected as pending values and become device levels once
 * written.
 */
#include "CATFilterExchange.h"

#include "IAtCommandLink.h"

#include "core/CLog.h"
#include "platform/CThreadName.h"

#include <algorithm>

namespace {

constexpr const char* kReadLevelsFailed = "Send AT Command to get log level failed, please check it!";
constexpr const char* kApplyLevelFailed = "Send AT Command failed, please check it!";
constexpr const char* kHardwareReset = "Hardware setting require a reset device to take effect!";

std::string HwFailure(const char* verb, bool online)
{
    // The last word is joined from two parts: "to get" with false gives "Send AT Command to get
    // offlineLogHwFilter failed, please check it!".
    return std::string("Send AT Command ") + verb + (online ? " online" : " offline") + "LogHwFilter failed, please check it!";
}

} // namespace

// The thread starts inside the initializer list and Run uses the mutex, the queue and the
// condition at once, so those members have to be declared before m_worker. The link has to outlive
// this object.
CATFilterExchange::CATFilterExchange(IAtCommandLink& link) : m_link(link), m_worker([this] { Run(); })
{
}

CATFilterExchange::~CATFilterExchange()
{
    Stop();
}

// Tasks still queued are dropped without a call to their Done, while one already running is waited
// for, including its command's timeout. It must not be called from a Done callback: that runs on
// the worker, which cannot join itself. A second call, such as the destructor's, finds nothing
// left to join.
void CATFilterExchange::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex, so the worker cannot miss the change between testing its condition
        // and going to sleep.
        m_stopping = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void CATFilterExchange::Post(std::function<Answer()> task, Done done)
{
    {
        std::lock_guard lock(m_mutex);
        // After Stop a task is discarded and its Done is never called, so a caller must not wait
        // for an answer then.
        if (m_stopping)
            return;
        m_queue.emplace_back(std::move(task), std::move(done));
    }
    m_wake.notify_all();
}

void CATFilterExchange::Run()
{
    CThreadName::SetCurrent("ATFilter");
    for (;;) {
        std::pair<std::function<Answer()>, Done> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            // Moved out of the queue so that the lock ends with this block; the tasks lock m_mutex
            // themselves.
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // The task and its Done both run on this worker thread. A callback that updates widgets
        // has to hand the answer over to the user-interface thread.
        const Answer answer = job.first();
        if (job.second)
            job.second(answer);
    }
}

bool CATFilterExchange::IsAlive()
{
    return m_link.IsAlive();
}

CATFilterExchange::Answer CATFilterExchange::UnavailableAnswer()
{
    Answer answer;
    answer.unavailable = true;
    answer.messages.push_back(kUnavailable);
    return answer;
}

// When this returns false, the answer is already complete and the task returns it as it stands.
bool CATFilterExchange::CheckChannel(Answer& answer)
{
    if (m_link.IsAlive())
        return true;
    answer = UnavailableAnswer();
    return false;
}

bool CATFilterExchange::Send(const std::string& command, std::vector<std::string>& replies)
{
    // Tasks reuse one vector for several commands; clearing it keeps an earlier command's lines
    // from being taken for this one's reply.
    replies.clear();
    const int result = m_link.SendATAndWait(command, replies, kTimeoutMs);
    if (result != 0)
        ZLOG_WARNING("'%s' failed (%d)", command.c_str(), result);
    return result == 0;
}

void CATFilterExchange::LogReply(const char* what, const std::vector<std::string>& replies) const
{
    // The lines are joined for one log entry: "a" and "b" become "a | b".
    std::string text;
    for (const std::string& line : replies)
        text += (text.empty() ? "" : " | ") + line;
    ZLOG_WARNING("unreadable reply to %s: '%s'", what, text.c_str());
}

// ---- "Log Filter" ----

void CATFilterExchange::ReadLevels(Done done)
{
    Post([this] { return DoReadLevels(); }, std::move(done));
}

CATFilterExchange::Answer CATFilterExchange::DoReadLevels()
{
    Answer answer;
    if (!CheckChannel(answer))
        return answer;
    std::vector<std::string> replies;
    if (!Send(CLogLevelCommands::kReadCommand, replies)) {
        answer.messages.push_back(kReadLevelsFailed);
        return answer;
    }
    // Held during the parse because ParseLevels writes straight into the copies that
    // LevelStateText reads from other threads.
    std::lock_guard lock(m_mutex);
    if (!CLogLevelCommands::ParseLevels(replies, m_logLevel, m_ownerLevels)) {
        LogReply(CLogLevelCommands::kReadCommand, replies);
        answer.messages.push_back(kReadLevelsFailed);
        return answer;
    }
    answer.ok = true;
    return answer;
}

void CATFilterExchange::ApplyLevel(const std::string& levelText, const std::string& ownerText, bool useOwner,
                                   Done done)
{
    // The texts are captured by value, as the task may run after the caller's strings are gone.
    Post([this, levelText, ownerText, useOwner] { return DoApplyLevel(levelText, ownerText, useOwner); },
         std::move(done));
}

CATFilterExchange::Answer CATFilterExchange::DoApplyLevel(const std::string& levelText, const std::string& ownerText,
                                                          bool useOwner)
{
    Answer answer;
    if (!CheckChannel(answer))
        return answer;
    const int level = CLogLevelCommands::FindLevel(levelText);
    if (level < 0) {
        answer.messages.push_back("Invalid LogLevel string '" + levelText + "', please select again!");
        return answer;
    }
    // Here -1 can also mean that no owner was asked for, which is why the test below looks at
    // useOwner too. Both texts are checked before anything is sent.
    const int owner = useOwner ? CLogLevelCommands::FindOwner(ownerText) : -1;
    if (useOwner && owner < 0) {
        answer.messages.push_back("Invalid LogOwnerId string '" + ownerText + "', please select again!");
        return answer;
    }
    std::vector<std::string> replies;
    const std::string command = useOwner ? CLogLevelCommands::OwnerLevelCommand(owner, level)
                                         : CLogLevelCommands::GlobalLevelCommand(level);
    if (!Send(command, replies)) {
        answer.messages.push_back(kApplyLevelFailed);
        return answer;
    }
    // The copies change only after the device accepted the command, so a failed one leaves them as
    // they were.
    std::lock_guard lock(m_mutex);
    if (useOwner) {
        m_ownerLevels[static_cast<size_t>(owner)] = static_cast<uint16_t>(level);
        // A successful answer can carry a message as well: for owner 0 it says that the device
        // needs a reset.
        if (owner == 0)
            answer.messages.push_back(kHardwareReset);
    } else {
        m_logLevel = static_cast<uint16_t>(level);
    }
    answer.ok = true;
    return answer;
}

std::string CATFilterExchange::LevelStateText(bool ok) const
{
    std::lock_guard lock(m_mutex);
    return CLogLevelCommands::StateText(ok, m_logLevel, m_ownerLevels);
}

// ---- hardware ----

void CATFilterExchange::ApplyMasks(uint32_t online, uint32_t offline, Done done)
{
    Post([this, online, offline] { return DoApplyMasks(online, offline); }, std::move(done));
}

CATFilterExchange::Answer CATFilterExchange::DoApplyMasks(uint32_t online, uint32_t offline)
{
    Answer answer;
    if (!CheckChannel(answer))
        return answer;
    std::vector<std::string> replies;
    // Online goes first and the first failure ends the loop. If the offline write fails,
    // m_onlineMask already holds the new value and m_offlineMask keeps the old one, which is what
    // the device acknowledged.
    for (const bool isOnline : {true, false}) {
        const uint32_t mask = isOnline ? online : offline;
        if (!Send(CUeFilterCommands::HwWriteCommand(isOnline, mask), replies)) {
            answer.messages.push_back(HwFailure("set", isOnline));
            return answer;
        }
        // Locked once per pass, so the mutex is free again before the next command is sent.
        std::lock_guard lock(m_mutex);
        (isOnline ? m_onlineMask : m_offlineMask) = mask;
    }
    answer.ok = true;
    return answer;
}

void CATFilterExchange::SyncMasks(Done done)
{
    Post([this] { return DoSyncMasks(); }, std::move(done));
}

CATFilterExchange::Answer CATFilterExchange::DoSyncMasks()
{
    Answer answer;
    if (!CheckChannel(answer))
        return answer;
    std::vector<std::string> replies;
    for (const bool isOnline : {true, false}) {
        const std::string command = CUeFilterCommands::HwReadCommand(isOnline);
        uint32_t mask = 0;
        if (!Send(command, replies) || !CUeFilterCommands::ParseHwReply(replies, mask)) {
            // Lines are present only if the device replied; a command that brought none was
            // already logged by Send.
            if (!replies.empty())
                LogReply(command.c_str(), replies);
            answer.messages.push_back(HwFailure("to get", isOnline));
            return answer;
        }
        std::lock_guard lock(m_mutex);
        (isOnline ? m_onlineMask : m_offlineMask) = mask;
        (isOnline ? answer.online : answer.offline) = mask;
    }
    answer.ok = true;
    return answer;
}

// ---- software ----

void CATFilterExchange::ResetSoftwareOwners()
{
    std::lock_guard lock(m_mutex);
    // Indexing adds owners that are missing, so each owner below kDefaultOwners has an entry
    // afterwards.
    for (uint32_t owner = 0; owner < CUeFilterCommands::kDefaultOwners; ++owner)
        m_deviceLevels[owner] = LevelBytes{};
}

CATFilterExchange::LevelBytes CATFilterExchange::Levels(uint32_t owner) const
{
    // A pending edit hides the device's value, and an owner found in neither map gets
    // value-initialised bytes.
    std::lock_guard lock(m_mutex);
    if (const auto p = m_pendingLevels.find(owner); p != m_pendingLevels.end())
        return p->second;
    if (const auto d = m_deviceLevels.find(owner); d != m_deviceLevels.end())
        return d->second;
    return LevelBytes{};
}

void CATFilterExchange::SetPending(uint32_t owner, const LevelBytes& bytes)
{
    std::lock_guard lock(m_mutex);
    m_pendingLevels[owner] = bytes;
}

void CATFilterExchange::ClearPending()
{
    std::lock_guard lock(m_mutex);
    m_pendingLevels.clear();
}

bool CATFilterExchange::SoftwareSynced() const
{
    std::lock_guard lock(m_mutex);
    return m_softwareSynced;
}

CUeFilterCommands::OwnerBytes CATFilterExchange::DeviceLevels() const
{
    std::lock_guard lock(m_mutex);
    return m_deviceLevels;
}

void CATFilterExchange::ApplySoftware(Done done)
{
    Post([this] { return DoApplySoftware(); }, std::move(done));
}

CATFilterExchange::Answer CATFilterExchange::DoApplySoftware()
{
    Answer answer;
    if (!CheckChannel(answer))
        return answer;
    CUeFilterCommands::OwnerBytes device;
    CUeFilterCommands::OwnerBytes pending;
    bool synced = false;
    {
        // The three are copied under one lock so that they describe the same moment.
        std::lock_guard lock(m_mutex);
        device = m_deviceLevels;
        pending = m_pendingLevels;
        synced = m_softwareSynced;
    }
    // Only real differences are sent. With device levels {0: A, 1: B} and pending {1: B, 2: C}
    // just owner 2 is listed: 1 is equal and 2 is not known yet. If the list stays empty, nothing
    // is sent and the apply still succeeds.
    std::vector<uint32_t> changed;
    for (const auto& [owner, bytes] : pending) {
        const auto d = device.find(owner);
        if (d == device.end() || d->second != bytes)
            changed.push_back(owner);
    }
    std::vector<uint32_t> written;
    const bool sent = WriteSoftware(changed, device, pending, synced, written);
    std::lock_guard lock(m_mutex);
    // Recorded even when a later command failed, because the device already took these. The
    // pending levels stay after a failure, and the next apply then skips the owners that are equal
    // by now.
    for (uint32_t owner : written)
        m_deviceLevels[owner] = pending[owner];
    if (!sent) {
        answer.messages.push_back(kSwSyncFailed);
        return answer;
    }
    m_pendingLevels.clear();
    answer.messages.push_back(kSwCompleted);
    answer.ok = true;
    return answer;
}

// The all-owners form carries every owner the device reported, so it is used only once a
// Sync has told them; before one (or for an owner the device did not report) each changed
// owner gets a write of its own, which never sends levels the device was not asked for.
bool CATFilterExchange::WriteSoftware(const std::vector<uint32_t>& changed, const CUeFilterCommands::OwnerBytes& device,
                                      const CUeFilterCommands::OwnerBytes& pending, bool synced,
                                      std::vector<uint32_t>& written)
{
    std::vector<std::string> replies;
    // If owners 1, 3 and 9 changed and a synced device reported 0 to 3, one command carries 0 to 3
    // with new bytes for 1 and 3, and 9 follows by itself. A single change uses the one-owner form
    // even when synced.
    std::vector<uint32_t> alone = changed;
    if (changed.size() > 1 && synced) {
        std::vector<LevelBytes> all;
        std::vector<uint32_t> carried;
        // The list holds bytes without owner numbers, so the entries have to stay in the map's
        // order.
        for (const auto& [owner, bytes] : device) {
            const bool isChanged = std::find(changed.begin(), changed.end(), owner) != changed.end();
            all.push_back(isChanged ? pending.at(owner) : bytes);
            if (isChanged)
                carried.push_back(owner);
        }
        if (!Send(CUeFilterCommands::AllOwnersWrite(all), replies))
            return false;
        // Filled only after the send succeeded, so that a failure reports none of these owners as
        // written.
        written = carried;
        alone.erase(std::remove_if(alone.begin(), alone.end(),
                                   [&](uint32_t o) { return device.count(o) != 0; }),
                    alone.end());
    }
    for (uint32_t owner : alone) {
        if (!Send(CUeFilterCommands::OneOwnerWrite(owner, pending.at(owner)), replies))
            return false;
        // Added one at a time, so after a failure the caller knows which owners got through.
        written.push_back(owner);
    }
    return true;
}

void CATFilterExchange::SyncSoftware(Done done)
{
    Post([this] { return DoSyncSoftware(); }, std::move(done));
}

CATFilterExchange::Answer CATFilterExchange::DoSyncSoftware()
{
    Answer answer;
    if (!CheckChannel(answer))
        return answer;
    const std::string command = CUeFilterCommands::SwReadCommand();
    std::vector<std::string> replies;
    if (!Send(command, replies)) {
        answer.messages.push_back(kSwSyncFailed);
        return answer;
    }
    // Parsed into a local map first; an unreadable reply leaves the known device levels untouched.
    CUeFilterCommands::OwnerBytes read;
    std::vector<std::string> notes;
    if (!CUeFilterCommands::ParseSwReply(replies, read, notes)) {
        LogReply(command.c_str(), replies);
        answer.messages.push_back(kSwSyncFailed);
        return answer;
    }
    for (const std::string& note : notes)
        ZLOG_WARNING("%s", note.c_str());
    std::lock_guard lock(m_mutex);
    // Replaces the whole map, so owners absent from the reply disappear. Pending edits are kept,
    // and Levels goes on showing them.
    m_deviceLevels = std::move(read);
    // A reply without owners does not count as a sync, and WriteSoftware then stays with one
    // command per owner.
    m_softwareSynced = !m_deviceLevels.empty();
    answer.ok = true;
    return answer;
}
