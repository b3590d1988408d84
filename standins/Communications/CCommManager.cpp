/*
 * Owns the device links and connects them with the registered callbacks. Links are built with
 * their stored profiles but opened only by Init or EnableDevice. Received data and status changes
 * pass through the callback gates on the calling thread, while a sampling thread adds up the
 * links' throughput and reports it through a third gate. Library settings and dump naming share
 * one mutex, the sampler has another, and neither is held while callbacks run. Term closes the
 * links first and the sampler last.
 */
#include "CCommManager.h"

#include "CDeviceLink.h"
#include "CRecvDumpWriter.h"
#include "CommunicationsApi.h"
#include "core/CLog.h"
#include "core/CXMLAdapter.h"
#include "platform/CSystemTime.h"
#include "trace/road/CCommProfile.h"

#include <algorithm>

namespace {

// A value out of range is replaced by the fallback, not moved to the nearest limit: a
// ThroughputPeriodMs of 5, below the minimum of 10, gives the default 1000.
int ReadInt(const char* key, int fallback, int low, int high)
{
    const int value = CXMLAdapter::Instance().GetInt(std::string("Communications\\") + key, fallback);
    return value < low || value > high ? fallback : value;
}

} // namespace

// The sampling thread: one throughput sample of all links every period.
class CCommManager::CSampler : public CThread {
public:
    CSampler(CCommManager& manager, int periodMs) : CThread("CommThroughput"), m_manager(manager), m_period(periodMs) {}
    // The thread must end here and not in the base destructor: Process uses members of this class,
    // which would be gone by then.
    ~CSampler() override { StopAndWait(); }
    void Stop() { StopAndWait(); }

protected:
    void Process() override
    {
        // The wait comes first, so the first sample is taken one full period after the start, and
        // a stop request ends the wait and the loop.
        while (!WaitForStop(m_period))
            m_manager.SampleThroughput();
    }

private:
    CCommManager& m_manager;
    std::chrono::milliseconds m_period;
};

CCommManager& CCommManager::Instance()
{
    // Destroyed when the library is unloaded or the process ends: devices closed, threads joined.
    static CCommManager manager;
    return manager;
}

CCommManager::CCommManager()
{
    CLog::GetInstance(); // built first, so it outlives the manager's last words at exit
    // -1 means that no chip type was set, the same answer DbFormat gives for a bad device number.
    // The array starts as zeros, which would read as chip type 0.
    for (auto& f : m_dbFormat)
        f = -1;
    // The settings are in place before any link gets hold of the manager.
    LoadSettings();
    for (int d = 0; d < kDevices; ++d)
        m_links[static_cast<size_t>(d)] = std::make_unique<CDeviceLink>(d, *this);
    for (int d = 0; d < kDevices; ++d) {
        CCommProfile profile;
        profile.LoadProfile(d);
        m_links[static_cast<size_t>(d)]->SetSettings(profile);
    }
}

CCommManager::~CCommManager()
{
    // A dialog's step that still runs ends before the devices close.
    m_dialogTasks.reset();
    // At process exit or unloading, the callbacks' owners may be gone already: closing the
    // devices here tells nobody.
    m_message.Set(nullptr, nullptr);
    // With the gates empty, a status that a closing link reports in Term reaches no callback.
    // Emptying a gate also waits for calls still running in it.
    m_status.Set(nullptr, nullptr);
    m_throughput.Set(nullptr, nullptr);
    Term();
}

void CCommManager::LoadSettings()
{
    // Filled as a local copy and stored in one step under the lock, so a thread calling Settings
    // sees either the old set or the new one, never a mixture.
    LibrarySettings s;
    s.saveRecvDump = CXMLAdapter::Instance().GetBool("Communications\\SaveRecvDump", true);
    s.dumpBaudRate = ReadInt("DumpBaudRate", s.dumpBaudRate, 1, 100000000);
    s.throughputPeriodMs = ReadInt("ThroughputPeriodMs", s.throughputPeriodMs, 10, 3600000);
    s.frameTimeoutMs = ReadInt("FrameTimeoutMs", s.frameTimeoutMs, 10, 600000);
    s.sendTimeoutMs = ReadInt("SendTimeoutMs", s.sendTimeoutMs, 10, 600000);
    s.reopenIntervalMs = ReadInt("ReopenIntervalMs", s.reopenIntervalMs, 10, 600000);
    s.handshakeTimeoutMs = ReadInt("HandshakeTimeoutMs", s.handshakeTimeoutMs, 10, 600000);
    std::lock_guard lock(m_settingsMutex);
    m_settings = s;
}

CCommManager::LibrarySettings CCommManager::Settings() const
{
    std::lock_guard lock(m_settingsMutex);
    return m_settings;
}

CSimTransport::Settings CCommManager::SimulatorSettings(int device) const
{
    CXMLAdapter& config = CXMLAdapter::Instance();
    const std::string section = CCommProfile::Section(device) + "\\";
    CSimTransport::Settings sim;
    CSimDevice::Options& o = sim.device;
    // A negative rate in the configuration counts as 0.
    o.rate = std::max(0, config.GetInt(section + "SimRate", 50));
    o.mix = config.GetText(section + "SimMix", o.mix);
    o.replay = config.GetText(section + "SimReplay", "");
    o.seed = config.GetLong(section + "SimSeed", 1);
    sim.database = config.GetText(section + "SimDatabase", "");
    return sim;
}

// Goes back to the configuration for every slot: settings from GiveSettings are replaced and their
// mark is cleared. What Enable returns is not passed on, so 0 does not say that the devices
// opened.
int CCommManager::Init()
{
    LoadSettings();
    for (auto& link : m_links) {
        CCommProfile profile;
        profile.LoadProfile(link->Device());
        link->SetSettings(profile);
        m_givenSettings[static_cast<size_t>(link->Device())] = false;
        if (profile.IsEnabled())
            link->Enable();
    }
    ZLOG_NOTICE("device-link library ready");
    return 0;
}

int CCommManager::Term()
{
    for (auto& link : m_links)
        if (link)
            link->Disable();
    // Stopped after the links, because a link still being enabled could start the sampler again
    // through LinkEnabled.
    StopSampler();
    return 0;
}

// The manager keeps ownership. The links are never replaced after construction, so the pointer
// holds as long as the manager does.
CDeviceLink* CCommManager::Link(int device) const
{
    if (device < 0 || device >= kDevices)
        return nullptr;
    return m_links[static_cast<size_t>(device)].get();
}

int CCommManager::EnableDevice(int device)
{
    CDeviceLink* link = Link(device);
    if (!link)
        return COMM_BAD_ARGUMENT;
    // An open link keeps the settings it runs with; only a closed one without given settings reads
    // its profile again.
    if (!link->IsEnabled() && !m_givenSettings[static_cast<size_t>(device)]) {
        CCommProfile profile;
        profile.LoadProfile(device);
        link->SetSettings(profile);
    }
    return link->Enable();
}

int CCommManager::GiveSettings(const CCommProfile& profile)
{
    CDeviceLink* link = Link(profile.device);
    if (!link)
        return COMM_BAD_ARGUMENT;
    link->SetSettings(profile);
    // The mark outlasts closing and reopening the slot; only Init clears it.
    m_givenSettings[static_cast<size_t>(profile.device)] = true;
    return COMM_OK;
}

void CCommManager::AddThroughputFunc(void* user, CommThroughputFunc func)
{
    // One registration per user: registering again replaces the callback, so a caller that
    // registers twice is not called twice per period.
    m_throughput.Put(user, reinterpret_cast<void*>(func));
    // Started here too, so that the callback gets its samples even if no device has been enabled.
    StartSampler();
}

// User and function must both match the registration. Returns only after calls in progress have
// ended, except a call on the caller's own thread, so the caller must not hold a lock that its
// callback needs.
bool CCommManager::RemoveThroughputFunc(void* user, CommThroughputFunc func)
{
    return m_throughput.Remove(user, reinterpret_cast<void*>(func));
}

void CCommManager::Deliver(int device, int protocol, const uint8_t* data, int length, uint32_t stamp, uint8_t logSource)
{
    m_message.Invoke([&](void* user, void* func) {
        // The gate stores functions as void*, so this type must match the one SetMessageFunc took.
        // The call runs on the link's thread, and a slow callback holds that link up.
        reinterpret_cast<CommMessageFunc>(func)(user, device, protocol, const_cast<uint8_t*>(data), length, stamp,
                                                logSource);
    });
}

void CCommManager::NotifyStatus(int device, int status, int protocolType, int extra)
{
    m_status.Invoke([&](void* user, void* func) {
        reinterpret_cast<CommStatusFunc>(func)(user, device, status, protocolType, extra);
    });
}

void CCommManager::SetRecvDumpTitle(const std::string& title)
{
    {
        std::lock_guard lock(m_settingsMutex);
        m_dumpTitle = title;
        m_dumpNames = 0;
    }
    // Outside the lock, because a link that names its next dump calls NextRecvDumpName, which
    // takes the same mutex.
    for (const auto& link : m_links)
        if (link)
            link->RestartDump();
}

std::string CCommManager::NextRecvDumpName(const std::string& folder)
{
    // Held until the name is made, so that two links asking at once cannot get the same count.
    std::lock_guard lock(m_settingsMutex);
    if (m_dumpTitle.empty())
        return {};
    // Dumps are made at their first bytes: the count keeps two links of one title apart.
    return CRecvDumpWriter::TitledBaseName(folder, m_dumpTitle, m_dumpNames);
}

void CCommManager::LinkEnabled()
{
    StartSampler();
}

void CCommManager::StartSampler()
{
    std::lock_guard lock(m_samplerMutex);
    if (m_sampler)
        return;
    // The period is read only here: a changed value takes effect after the sampler has been
    // stopped and started again. Settings locks its mutex inside the sampler's, so the two must
    // never be taken in the opposite order.
    m_sampler = std::make_unique<CSampler>(*this, Settings().throughputPeriodMs);
    m_sampler->Create();
}

void CCommManager::StopSampler()
{
    std::unique_ptr<CSampler> sampler;
    {
        std::lock_guard lock(m_samplerMutex);
        // Taken out under the lock but joined outside it: the sampling thread may be in a callback
        // that registers another one, which needs this mutex in StartSampler, and joining under
        // the lock would then never end.
        sampler = std::move(m_sampler);
    }
    if (sampler)
        sampler->Stop();
}

void CCommManager::SampleThroughput()
{
    // One time for all links, so their shares belong to the same sample.
    const SYSTEMTIME now = GetLocalSystemTime();
    uint64_t total = 0;
    for (auto& link : m_links)
        total += link->TakeThroughput(now);
    CSystemTime time(now);
    // Limited instead of cut off: a total of 5000000000 is reported as 4294967295, where a plain
    // cast would give 705032704.
    const unsigned value = static_cast<unsigned>(std::min<uint64_t>(total, 0xFFFFFFFFu));
    // The time is a local object, so a callback must copy it if it needs it after returning.
    m_throughput.Invoke(
        [&](void* user, void* func) { reinterpret_cast<CommThroughputFunc>(func)(user, &time, value); });
}

uint64_t CCommManager::StoredDumpSize() const
{
    uint64_t total = 0;
    for (const auto& link : m_links)
        total += link->StoredDumpBytes();
    return total;
}

// A device number out of range is ignored. The entries are atomic, so DbFormat can read them from
// other threads without a lock.
void CCommManager::SetDbFormat(int device, int chipType)
{
    if (device >= 0 && device < kDevices) {
        m_dbFormat[static_cast<size_t>(device)] = chipType;
        ZLOG_INFO("device %d: database of chip type %d", device, chipType);
    }
}

int CCommManager::DbFormat(int device) const
{
    return device >= 0 && device < kDevices ? m_dbFormat[static_cast<size_t>(device)].load() : -1;
}
