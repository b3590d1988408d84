#pragma once
// What the Logger's tests share: a probe whose free space they set, a Logger of a folder of
// their own, and live messages fed through a dispatcher of the test's own.
#include "CLinkFrame.h"
#include "core/CLogger.h"
#include "core/IFreeSpaceProbe.h"
#include "trace/message/CZIRKMessage.h"
#include "trace/road/CMessageDispatcher.h"

#include "ZirkTestSupport.h"
#include "platform/CProcessRunner.h"

#include <atomic>
#include <cctype>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace loggertest {

// Free space as the test says; with a capacity, the capacity less the bytes in the folder.
class ManualProbe : public IFreeSpaceProbe {
public:
    bool FreeBytes(const std::string& folder, uint64_t& bytes) override
    {
        if (m_capacity == 0) {
            bytes = m_free.load();
            return true;
        }
        uint64_t used = 0;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            used += entry.is_regular_file(ec) ? entry.file_size(ec) : 0;
        bytes = used < m_capacity ? m_capacity - used : 0;
        return true;
    }
    void SetFree(uint64_t bytes) { m_free = bytes; }
    // Free space becomes the capacity less what the folder holds.
    void SetCapacity(uint64_t bytes) { m_capacity = bytes; }

private:
    std::atomic<uint64_t> m_free{uint64_t{1} << 40};
    std::atomic<uint64_t> m_capacity{0};
};

// The boxes a Logger showed.
class Boxes {
public:
    CLogger::Box Sink()
    {
        return [this](const std::string& text) {
            std::lock_guard lock(m_mutex);
            m_texts.push_back(text);
        };
    }
    std::vector<std::string> Texts() const
    {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

inline CLogger::Parts MakeParts(const std::string& folder, ManualProbe& probe, Boxes& boxes, bool online,
                                CMessageDispatcher* dispatcher, CLoggerSettings settings = {})
{
    CLogger::Parts parts;
    parts.online = online;
    parts.folder = folder;
    parts.settings = settings;
    parts.probe = &probe;
    parts.dispatcher = dispatcher;
    parts.box = boxes.Sink();
    return parts;
}

// A live message of the device with `size` data bytes that carry its index.
inline std::shared_ptr<CZIRKMessage> LiveMessage(uint64_t index, int device = 0, size_t size = 100)
{
    std::vector<unsigned char> data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<unsigned char>((index >> (8 * (i % 8))) + i);
    return CZIRKMessage::Create(3, CZIRKMessage::SOURCE_DEVICE, device, data.data(), static_cast<int>(size), 0, 0);
}

// Feeds messages through the dispatcher and waits until the recorder has taken them all.
inline bool Feed(CMessageDispatcher& dispatcher, CLogRecorder& recorder, uint64_t first, uint64_t count,
                 int device = 0, size_t size = 100)
{
    const auto before = recorder.GetStatus();
    for (uint64_t i = 0; i < count; ++i)
        dispatcher.HandleMessage(LiveMessage(first + i, device, size));
    const uint64_t want = before.recorded + before.unrecorded + count;
    return zirktest::Eventually([&] {
        const auto now = recorder.GetStatus();
        return now.recorded + now.unrecorded >= want && recorder.GetBacklog().messages == 0;
    });
}

// zirk-tool of the program folder with the arguments, as a user runs it.
inline ProcessResult Tool(const std::vector<std::string>& args)
{
    ProcessRequest request;
    request.argv = {std::string(ZIRK_PROGRAM_DIR "/zirk-tool")};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    request.timeout = std::chrono::minutes(2);
    return CProcessRunner::Run(request);
}

// The numbers of the rows of a `zirk-tool log list`.
inline std::vector<uint64_t> ListedNumbers(const std::string& listing)
{
    std::vector<uint64_t> numbers;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
            numbers.push_back(std::stoull(line));
    return numbers;
}

// A raw stream of the device link: a HELLO, then one message frame per payload (protocol
// i % 3, time stamp 1000 + i, log source i), with line noise after the eleventh.
inline std::string RawStream(const std::vector<std::string>& payloads)
{
    std::string stream = CLinkFrame::ControlFrame(CLinkFrame::CTRL_HELLO, 100, "dev", 3).Encode();
    for (size_t i = 0; i < payloads.size(); ++i) {
        stream += CLinkFrame::Message(static_cast<int>(i % 3), payloads[i].data(),
                                      static_cast<uint32_t>(payloads[i].size()), static_cast<uint32_t>(1000 + i),
                                      static_cast<uint8_t>(i))
                      .Encode();
        if (i == 10)
            stream += "noise";
    }
    return stream;
}

inline std::vector<std::string> Payloads(int count)
{
    std::vector<std::string> payloads;
    for (int i = 0; i < count; ++i)
        payloads.push_back("frame " + std::to_string(i) + std::string(static_cast<size_t>(i * 7), 'a' + i % 26));
    return payloads;
}

} // namespace loggertest
