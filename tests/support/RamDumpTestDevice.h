#pragma once
// A device in its RAM dump mode for the capture tests: the simulator's dump mode takes the
// PC's commands through the capture's link and answers on the message road (protocol-2
// messages into a dispatcher), with faults a test can inject.
#include "CDumpResponder.h"
#include "core/CMessageTransfer.h"
#include "core/ImcListener.h"
#include "core/ImcMessages.h"
#include "platform/CEvent.h"
#include "platform/IClock.h"
#include "storage/CRamDumpLayout.h"
#include "storage/DumpRegion.h"
#include "storage/IRamDumpLink.h"
#include "trace/message/CZIRKMessage.h"
#include "trace/road/CMessageDispatcher.h"
#include "trace/road/CReplyTap.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ramdumptest {

// Time passes ten times faster than the real time a wait takes, and sleeps pass at once.
class FastClock final : public IClock {
public:
    uint64_t NowMs() override { return m_now.load(); }
    void Advance(uint64_t ms) { m_now.fetch_add(ms); }
    bool Sleep(uint32_t ms, CEvent* stop) override
    {
        m_now.fetch_add(ms);
        return stop && stop->IsSet();
    }
    void Wait(std::condition_variable& cond, std::unique_lock<std::mutex>& lock, uint64_t remainingMs) override
    {
        cond.wait_for(lock, std::chrono::milliseconds(1));
        m_now.fetch_add(std::min<uint64_t>(remainingMs, 10));
    }

private:
    std::atomic<uint64_t> m_now{100000};
};

using Faults = CDumpResponder::Faults;

// Records the dump triggers and the dump files announced on the process's IMC hub.
class Announcements final : public ImcListener {
public:
    Announcements()
    {
        m_transfer.Listen(IMC_TRIGGER_ASSERT_OR_HARDFAULT);
        m_transfer.Listen(IMC_RAM_DUMP_FILE_READY);
        m_transfer.Register(this);
    }
    ~Announcements() { m_transfer.Unregister(); }
    long OnMsgReceived(CMessage* message) override
    {
        std::lock_guard lock(m_mutex);
        if (message->GetMsgId() == IMC_TRIGGER_ASSERT_OR_HARDFAULT)
            m_triggers.push_back(static_cast<CMsgTriggerAssert*>(message)->m_device);
        else
            m_paths.push_back(static_cast<CMsgRamDumpFileReady*>(message)->m_path);
        return 0;
    }
    // The devices of the triggers so far.
    std::vector<int> Triggers()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // posted: let the hub deliver
        std::lock_guard lock(m_mutex);
        return m_triggers;
    }
    // The files announced, waiting up to the time given for the first one.
    std::vector<std::string> Paths(int waitMs = 0)
    {
        for (int i = 0; i < waitMs / 10; ++i) {
            {
                std::lock_guard lock(m_mutex);
                if (!m_paths.empty())
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::lock_guard lock(m_mutex);
        return m_paths;
    }

private:
    CMessageTransfer m_transfer;
    std::mutex m_mutex;
    std::vector<int> m_triggers;
    std::vector<std::string> m_paths;
};

// What a complete dump file of the responder's memory holds, in the layout its region count
// calls for.
inline std::string ExpectedFile(const CDumpResponder& responder)
{
    auto str = [](const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); };
    const auto& regions = responder.Regions();
    const bool chip200 = responder.Chip200();
    std::string out;
    const bool large = CRamDumpLayout::IsLarge(regions.size());
    if (large)
        out += str(CRamDumpLayout::FileHeader(static_cast<uint16_t>(regions.size()), chip200));
    for (size_t i = 0; i < regions.size(); ++i) {
        if (large)
            out += str(CRamDumpLayout::RegionHeader(regions[i], chip200));
        out += responder.RegionBytes(regions[i].address);
        if (!large && i + 1 < regions.size())
            out += std::string(CRamDumpLayout::Gap(regions[i], regions[i + 1]), '\0');
    }
    return out;
}

// The simulator's dump mode behind the capture's link, answering on the message road, or
// only through a reply tap when one is given (as a link that offers one answers first).
class Device final : public IRamDumpLink {
    CDumpResponder m_responder; // first: faults refers into it

public:
    Device(CMessageDispatcher& dispatcher, int device, std::vector<DumpRegion> regions, bool chip200)
        : m_responder(std::move(regions), chip200), faults(m_responder.faults), m_dispatcher(dispatcher), m_device(device)
    {
    }

    Faults& faults;
    // When set, the answers go to it instead of the dispatcher.
    CReplyTap* tap = nullptr;

    CReplyTap* Replies() override { return tap; }

    // What a complete dump file of this device holds.
    std::string ExpectedFile() const { return ramdumptest::ExpectedFile(m_responder); }

    int SendText(int device, const std::string& text) override
    {
        std::lock_guard lock(m_mutex);
        if (device == m_device)
            Emit(m_responder.OnText(text));
        return 0;
    }

    int SendRaw(int device, const uint8_t* data, int length) override
    {
        std::lock_guard lock(m_mutex);
        if (device == m_device)
            Emit(m_responder.OnRaw(std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length))));
        return 0;
    }

    bool ChangeBaudrate(int, int mode, bool) override
    {
        std::lock_guard lock(m_mutex);
        m_speedSwitches.push_back(mode);
        return true;
    }

    std::vector<int> SpeedSwitches() const
    {
        std::lock_guard lock(m_mutex);
        return m_speedSwitches;
    }
    std::vector<std::string> Packets() const
    {
        std::lock_guard lock(m_mutex);
        return m_responder.Packets();
    }
    int DumpWords() const
    {
        std::lock_guard lock(m_mutex);
        return m_responder.DumpWords();
    }
    bool Finished() const
    {
        std::lock_guard lock(m_mutex);
        return m_responder.Finished();
    }

private:
    void Emit(const std::vector<std::string>& messages)
    {
        for (const std::string& data : messages) {
            auto message = std::make_shared<CZIRKMessage>(
                CZIRKMessage::PROTOCOL_RAMDUMP, CZIRKMessage::SOURCE_DEVICE, m_device,
                reinterpret_cast<unsigned char*>(const_cast<char*>(data.data())), static_cast<int>(data.size()), 0, 1, 0);
            if (tap)
                tap->Offer(message);
            else
                m_dispatcher.HandleMessage(std::move(message));
        }
    }

    CMessageDispatcher& m_dispatcher;
    const int m_device;
    mutable std::mutex m_mutex;
    std::vector<int> m_speedSwitches;
};

} // namespace ramdumptest
