#pragma once
// The command channels, the version query and the log controller on a road of their own:
// the test device-link library, a dispatcher and an observer on it, a manual clock; a device
// played by script; and the sample databases loaded into the process's database (which
// decides how every trace message is read).
#include "LiveRoadTestSupport.h"

#include "database/CBankWrapper.h"
#include "trace/command/CCommandChannel.h"
#include "trace/command/CCommandChannels.h"
#include "trace/road/CDeviceObserver.h"
#include "core/CLog.h"
#include "platform/CTextCodec.h"

#include <ManualClock.h>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>

namespace cmdtest {

using liveroad::MessagePtr;
using namespace std::chrono_literals;

// A trace message's bytes as a device of the chip family sends them: the header with the id
// and the payload's length, then the payload.
inline std::string Omnitrace(int chip, uint32_t id, const std::string& payload)
{
    std::string bytes;
    auto put = [&bytes](uint32_t word) {
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>((word >> (8 * i)) & 0xFF);
    };
    if (chip == 0) {
        put(id);
        put(static_cast<uint32_t>(payload.size()));
    } else {
        put(id << 11 | static_cast<uint32_t>(std::min<size_t>(payload.size(), 2023)));
    }
    return bytes + payload;
}

// The process's database, loaded from the sample files or from texts enciphered with the
// samples' key, which the data folder of the test holds.
class ProcessDatabase {
public:
    static constexpr const char* kSampleKey = "03d0327ed97f83b269d026741893e005";

    ProcessDatabase()
    {
        setenv("ZIRK_DATA_DIR", m_dir.Path().c_str(), 1);
        zirktest::WriteFile(m_dir / "config/dbkey", std::string(kSampleKey) + "\n");
    }
    ~ProcessDatabase() { unsetenv("ZIRK_DATA_DIR"); }
    ProcessDatabase(const ProcessDatabase&) = delete;
    ProcessDatabase& operator=(const ProcessDatabase&) = delete;

    // The sample database of the chip family: 100 (DB/reports.txt) or 0 (DB/reports-n.txt).
    void LoadSample(int chip)
    {
        const std::string path = std::string(chip == 0 ? ZIRK_PROGRAM_DIR "/DB/reports-n.txt" : ZIRK_PROGRAM_DIR "/DB/reports.txt");
        ASSERT_EQ(Bank().LoadDataBase(path), 1) << path;
        ASSERT_EQ(static_cast<int>(Bank().CheckDataFormat()), chip);
    }
    // A database of the chip type whose messages are "core,module,name" -> id (the core is
    // left out for families without cores). Lines that hold "0,0," are read as plain text.
    void Load(int chip, const std::map<std::string, uint32_t>& messages)
    {
        std::string text = "DbVersion\n" + std::to_string(++m_version) + "," + std::to_string(chip) + "\n<end>\nEnumVals\n";
        int report = 1;
        for (const auto& [names, id] : messages) {
            const uint32_t stored = chip == 0 ? id : id << 11;
            std::string columns = names;
            if (chip != 100 && chip != 200)
                columns = names.substr(names.find(',') + 1);
            text += std::to_string(report++) + "," + std::to_string(stored) + ",0,0," + columns + ",P_INFO,x\n";
        }
        text += "<end>\n";
        const std::string path = m_dir / ("db" + std::to_string(m_version) + ".txt");
        zirktest::WriteFile(path, text);
        ASSERT_EQ(Bank().LoadDataBase(path), 1);
        ASSERT_EQ(static_cast<int>(Bank().CheckDataFormat()), chip);
    }
    // The id of the first message with this module and name, under any core.
    static uint32_t Id(const std::string& module, const std::string& name)
    {
        for (const CategoryNode& node : Bank().GetCategoryNodes())
            if (node.module == module && node.name == name)
                return node.msgId;
        ADD_FAILURE() << module << "/" << name << " is not in the database";
        return 0;
    }
    static CBankWrapper& Bank() { return *CBankWrapper::Instance(0); }

private:
    zirktest::TempDir m_dir;
    int m_version = 100;
};

// The test link, a dispatcher, an observer on the link and the three command channels on a
// manual clock. Devices 0 to 2 are connected.
class Road {
public:
    explicit Road(const std::string& library = ZIRK_TEST_LINK)
    {
        for (int device = 0; device < 3; ++device)
            link.SetConnectionStatus(device, 1);
        observer = std::make_unique<CDeviceObserver>(library, dispatcher);
        channels = std::make_unique<CCommandChannels>(*observer, dispatcher, clock);
    }
    ~Road()
    {
        channels.reset();
        observer.reset();
    }
    Road(const Road&) = delete;
    Road& operator=(const Road&) = delete;

    CCommandChannel& Channel(int device) { return *channels->Get(device); }

    struct Sent {
        int device;
        int protocol;
        std::string bytes;
    };
    // Every command the link got, whole.
    std::vector<Sent> Commands()
    {
        using GetCommand = int (*)(int, int*, int*, unsigned char*, int);
        void* handle = dlopen(ZIRK_TEST_LINK, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        auto get = reinterpret_cast<GetCommand>(handle ? dlsym(handle, "testlink_GetCommand") : nullptr);
        std::vector<Sent> all;
        for (int i = 0; get && i < link.CommandCount(); ++i) {
            Sent sent{};
            std::string buffer(1 << 17, '\0');
            const int n = get(i, &sent.device, &sent.protocol, reinterpret_cast<unsigned char*>(buffer.data()),
                              static_cast<int>(buffer.size()));
            sent.bytes = buffer.substr(0, static_cast<size_t>(n));
            all.push_back(sent);
        }
        if (handle)
            dlclose(handle);
        return all;
    }
    std::vector<std::string> CommandTexts()
    {
        std::vector<std::string> texts;
        for (const Sent& sent : Commands())
            texts.push_back(sent.bytes);
        return texts;
    }

    liveroad::TestLink link; // first: its reset must come before the observer registers
    CMessageDispatcher dispatcher;
    zirktest::ManualClock clock;
    std::unique_ptr<CDeviceObserver> observer;
    std::unique_ptr<CCommandChannels> channels;
};

// Plays the devices behind the test link: when the echo of a command whose text starts
// with a scripted prefix passes on the road, the scripted messages are received from the
// link, in order.
class ScriptedDevice {
public:
    struct Reply {
        int device;
        int protocol;
        std::string data;
    };

    ScriptedDevice(liveroad::TestLink& link, CMessageDispatcher& dispatcher) : m_link(link)
    {
        m_looper.SetName("ScriptedDevice");
        m_looper.SetCallback(&ScriptedDevice::OnMessage, this);
        m_looper.Register(true, dispatcher);
    }
    ~ScriptedDevice() { m_looper.Unregister(); }
    ScriptedDevice(const ScriptedDevice&) = delete;
    ScriptedDevice& operator=(const ScriptedDevice&) = delete;

    void On(const std::string& prefix, std::vector<Reply> replies)
    {
        std::lock_guard lock(m_mutex);
        m_script.emplace_back(prefix, std::move(replies));
    }
    // Text lines of one device (protocol 0).
    static std::vector<Reply> Lines(int device, std::initializer_list<std::string> lines)
    {
        std::vector<Reply> replies;
        for (const std::string& line : lines)
            replies.push_back({device, 0, line});
        return replies;
    }

private:
    static void OnMessage(void* user, MessagePtr message)
    {
        auto* self = static_cast<ScriptedDevice*>(user);
        if (message->GetSource() != CZIRKMessage::SOURCE_COMMAND)
            return;
        const std::string text = liveroad::MessageBytes(*message);
        std::vector<Reply> replies;
        {
            std::lock_guard lock(self->m_mutex);
            for (const auto& [prefix, scripted] : self->m_script)
                if (text.rfind(prefix, 0) == 0)
                    replies.insert(replies.end(), scripted.begin(), scripted.end());
        }
        for (const Reply& reply : replies)
            self->m_link.Emit(reply.device, reply.protocol, reply.data);
    }

    liveroad::TestLink& m_link;
    std::mutex m_mutex;
    std::vector<std::pair<std::string, std::vector<Reply>>> m_script;
    COmnitraceMessageLooper m_looper; // last: stopped before the rest goes
};

// Sends the trace log to a file of its own while it lives; what was written can be polled.
class LogWatch {
public:
    LogWatch() { EXPECT_TRUE(CLog::GetInstance().Init(m_path)); }
    ~LogWatch() { CLog::GetInstance().Close(); }
    LogWatch(const LogWatch&) = delete;
    LogWatch& operator=(const LogWatch&) = delete;

    std::string Text()
    {
        CLog::GetInstance().Flush();
        std::string bytes = zirktest::ReadFile(m_path);
        bytes.resize(bytes.size() & ~size_t{1}); // a line may be half written
        return CTextCodec::Utf16LEBytesToUtf8(bytes);
    }
    size_t Count(const std::string& text)
    {
        const std::string all = Text();
        size_t count = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++count;
        return count;
    }
    // True once the text was logged at least `times` times.
    bool WaitFor(const std::string& text, size_t times = 1)
    {
        return liveroad::Eventually([&] { return Count(text) >= times; });
    }

private:
    zirktest::TempDir m_dir;
    std::string m_path = m_dir / "ZIRK.log";
};

} // namespace cmdtest
