/*
 * Runs a simulated device on a descriptor with two threads that meet in a queue of encoded
 * answers. The receiving thread turns the PC's bytes into control frames, dump commands or command
 * text and queues the answers. The sending thread sleeps until an answer, a dump announcement or a
 * stream message is due, then writes the queue followed by the stream. One mutex guards the queue,
 * the stream's pacing and the statistics; a second, taken first, keeps the writes in order.
 */
#include "CSimDevice.h"

#include "CFrameDecoder.h"
#include "CLinkFrame.h"
#include "CLogReplay.h"
#include "CTextLineSplitter.h"
#include "core/CLog.h"
#include "platform/CAppPaths.h"
#include "platform/CThreadName.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

constexpr size_t kWriteChunk = 64 * 1024; // the stream is written in runs of about this size
// A stream that fell this far behind its rate starts afresh instead of catching up at once.
constexpr auto kMaxLag = std::chrono::seconds(1);
// A crashed device repeats its handshake announcement until the PC answers.
constexpr auto kAnnounceEvery = std::chrono::seconds(1);
constexpr int kAnnounceBurst = 3;

} // namespace

// Members are built in the order the class declares them. The generator and the responder read
// m_options and m_catalog, not the parameters, which have been moved from by then.
CSimDevice::CSimDevice(Options options, std::shared_ptr<const CSimCatalog> catalog)
    : m_options(std::move(options)),
      m_catalog(std::move(catalog)),
      m_generator(m_catalog, m_options.seed),
      m_responder(m_catalog, m_options.version ? m_options.version : m_catalog->Version()),
      m_noise(m_options.seed ^ 0x5EEDu),
      m_epoch(Clock::now())
{
    if (m_options.textPort) {
        CAudioImagePort::Options audio;
        audio.imagePath = m_options.audioImage.empty() ? CAppPaths::ProgramDir() + "/config/AudioDefault.nvm"
                                                       : m_options.audioImage;
        audio.writeBack = !m_options.audioImage.empty();
        audio.fault = m_options.audioFault;
        m_responder.SetAudio(audio);
        if (!m_options.atLog.empty() && !m_responder.SetCommandLog(m_options.atLog))
            ZLOG_WARNING("devsim: cannot open the AT log %s", m_options.atLog.c_str());
    }
}

CSimDevice::~CSimDevice()
{
    Stop();
}

// The descriptor changes hands only after the checks: when this returns false m_fd is still -1, so
// Stop closes nothing and the caller keeps fd. Nothing clears m_stop, so a stopped device cannot
// be started again.
bool CSimDevice::Start(int fd, std::string& error)
{
    if (!m_options.replay.empty()) {
        m_replay = std::make_unique<CLogReplay>();
        if (!m_replay->Open(m_options.replay, error))
            return false;
        m_replay->SetDevice(m_options.replayDevice);
    } else if (!m_generator.SetMix(m_options.mix, error) ||
               (m_options.audioToneHz > 0 && !m_generator.SetAudioTone(m_options.audioToneHz, error))) {
        return false;
    }
    // Stop raises this counter through Wake and no thread reads it back, so it stays readable and
    // ends each later poll in both threads at once.
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) {
        error = std::string("eventfd: ") + std::strerror(errno);
        return false;
    }
    m_fd = fd;
    m_decoder = std::make_unique<CFrameDecoder>([this](const CLinkFrame& f) { OnHostFrame(f); });
    m_lines = std::make_unique<CTextLineSplitter>([this](const std::string& line) { OnCommandText(line); });
    m_rx = std::thread([this] { RxLoop(); });
    m_tx = std::thread([this] { TxLoop(); });
    return true;
}

// The flag is set under the mutex so that a thread between testing it and waiting cannot miss the
// notification. The condition variable ends the waits on m_cond, the eventfd those in poll. The
// descriptors are closed after the joins, since a thread could otherwise use a number the system
// has given to something else.
void CSimDevice::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_cond.notify_all();
    Wake();
    if (m_rx.joinable())
        m_rx.join();
    if (m_tx.joinable())
        m_tx.join();
    // m_blockTimes has no lock; it may be read here because the receiving thread has ended.
    WriteBlockTimes();
    if (m_fd >= 0)
        close(m_fd);
    if (m_wakeFd >= 0)
        close(m_wakeFd);
    m_fd = m_wakeFd = -1;
}

void CSimDevice::Wake()
{
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(m_wakeFd, &one, sizeof one);
    }
}

// Counts from the constructor, not from Boot, and wraps to 0 after 2^32 ms, about 49.7 days.
uint32_t CSimDevice::DeviceTime() const
{
    // The device counts milliseconds since it started.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_epoch).count());
}

// ---- events ----

void CSimDevice::Boot()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_options.textPort) {
            const std::string name = m_catalog->ChipName() + " simulated device " + std::to_string(m_options.index);
            // The queue is written ahead of the stream, so the PC gets the hello, then the ready
            // message if the database has one, then the stream.
            QueueLocked(CLinkFrame::ControlFrame(CLinkFrame::CTRL_HELLO, static_cast<uint32_t>(m_catalog->Chip()),
                                                 name.data(), static_cast<uint32_t>(name.size()))
                            .Encode());
            if (const auto ready = m_catalog->Tables().GetRecord(m_catalog->ReadyId()))
                QueueMessageLocked({1, CTraceGenerator::Compose(m_catalog->Chip(), *ready, {}), 0});
            // m_done and the count of sent messages are left alone: a PC that connects again gets
            // the rest of the stream, not a new one.
            m_streaming = true;
            m_lastDue = Clock::now();
            m_dump.reset();
            m_announcing = false;
            m_leftDump = false;
        }
    }
    m_cond.notify_all();
}

void CSimDevice::Crash()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_options.textPort)
            return;
        m_dump = std::make_unique<CDumpResponder>(m_options.dump.regions, m_catalog->Chip() == CHIP_MV400,
                                                  m_options.seed);
        m_dump->faults = m_options.dump.faults;
        m_streaming = false;
        m_announcing = true;
        m_leftDump = false;
        // Due at once: the call below queues the first burst and moves the next one a second on.
        m_announceDue = Clock::now();
        AnnounceDumpLocked(m_announceDue);
        ++m_stats.crashes;
        m_stats.dumpFinished = false;
    }
    m_cond.notify_all();
}

bool CSimDevice::Dumping() const
{
    std::lock_guard lock(m_mutex);
    return m_dump != nullptr;
}

void CSimDevice::Leave()
{
    {
        std::lock_guard lock(m_mutex);
        m_streaming = false;
        if (!m_options.textPort)
            QueueLocked(CLinkFrame::ControlFrame(CLinkFrame::CTRL_BYE, 0).Encode());
    }
    m_cond.notify_all();
}

void CSimDevice::Stall(std::chrono::milliseconds time)
{
    {
        std::lock_guard lock(m_mutex);
        // The new end replaces the old one: a stall of 100 ms requested during one of 5 s shortens
        // it. Bytes already being written are not held back.
        m_stallUntil = Clock::now() + time;
        ++m_stats.stalls;
    }
    m_cond.notify_all();
}

void CSimDevice::CorruptNext(uint64_t n)
{
    std::lock_guard lock(m_mutex);
    m_corruptNext += n;
}

void CSimDevice::TruncateNext(uint64_t n)
{
    std::lock_guard lock(m_mutex);
    m_truncateNext += n;
}

void CSimDevice::NoiseNext(uint64_t n)
{
    std::lock_guard lock(m_mutex);
    m_noiseNext += n;
}

CSimDevice::Stats CSimDevice::GetStats() const
{
    std::lock_guard lock(m_mutex);
    return m_stats;
}

bool CSimDevice::Streaming() const
{
    std::lock_guard lock(m_mutex);
    return m_streaming && m_logOn;
}

// ---- what the PC sends ----

void CSimDevice::RxLoop()
{
    CThreadName::SetCurrent("SimDevRx" + std::to_string(m_options.index));
    uint8_t buffer[16 * 1024];
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return;
        }
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        const int ready = poll(fds, 2, 200);
        if (ready < 0 && errno != EINTR)
            return;
        if (fds[1].revents & POLLIN)
            continue; // stopping: the loop head sees it
        if (ready == 0) {
            m_decoder->Idle();
            m_lines->Idle();
            m_responder.AudioIdle(Clock::now());
            continue;
        }
        const ssize_t n = read(m_fd, buffer, sizeof buffer);
        if (n > 0) {
            m_lastRead = Clock::now();
            if (m_options.textPort)
                FeedText(buffer, static_cast<size_t>(n));
            else
                m_decoder->Feed(buffer, static_cast<size_t>(n));
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            // Nobody on the other side (the port is closed): the PC has gone.
            if (m_hostConnected.exchange(false)) {
                std::lock_guard lock(m_mutex);
                m_streaming = false;
            }
            // poll reports a hung-up descriptor at once, so without this pause the loop would spin
            // until a PC opens the port again. Waiting on the condition lets Stop cut the pause
            // short.
            std::unique_lock lock(m_mutex);
            m_cond.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_stop; });
        }
    }
}

// Control frames steer the connection and end here. Other frames are commands: the dump mode gets
// them first, and what it declines goes to the AT responder if the code is 0 and is otherwise just
// counted.
void CSimDevice::OnHostFrame(const CLinkFrame& frame)
{
    if (frame.IsControl()) {
        switch (frame.code) {
        case CLinkFrame::CTRL_CONNECT:
            m_hostConnected = true;
            Boot();
            break;
        case CLinkFrame::CTRL_DISCONNECT: {
            m_hostConnected = false;
            std::lock_guard lock(m_mutex);
            m_streaming = false;
            break;
        }
        case CLinkFrame::CTRL_SET_BAUD: {
            {
                std::lock_guard lock(m_mutex);
                QueueLocked(CLinkFrame::ControlFrame(CLinkFrame::CTRL_BAUD_ACK, frame.stamp).Encode());
            }
            m_cond.notify_all();
            break;
        }
        default:
            break;
        }
        return;
    }
    const std::string bytes(reinterpret_cast<const char*>(frame.data), frame.length);
    if (OnDumpCommand(bytes, frame.code == 0))
        return;
    if (frame.code == 0) {
        OnCommandText(bytes);
    } else {
        std::lock_guard lock(m_mutex);
        ++m_stats.rawCommands;
    }
}

// Returns true when the command is used up, even if nothing is sent. Answers are queued under
// m_mutex but written after it is released, because the write lock must be taken before m_mutex.
bool CSimDevice::OnDumpCommand(const std::string& bytes, bool text)
{
    bool block = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_dump)
            return false;
        ++(text ? m_stats.atCommands : m_stats.rawCommands);
        if (m_leftDump)
            return true;
        // A prefix is enough, so a line ending or more text may follow. The responder still gets
        // the whole text.
        if (text && bytes.rfind("okokok", 0) == 0)
            m_announcing = false; // the PC answers the announcement
        const int blocksBefore = m_dump->BlockRequests();
        auto answers = text ? m_dump->OnText(bytes) : m_dump->OnRaw(bytes);
        block = m_dump->BlockRequests() != blocksBefore && !answers.empty();
        for (std::string& answer : answers)
            QueueMessageLocked({2, std::move(answer), 0});
        m_stats.dumpBlocks = static_cast<uint64_t>(m_dump->BlockRequests());
        m_stats.dumpFinished = m_dump->Finished();
        const int leaveOn = m_options.dump.leaveOnBlock;
        // leaveOnBlock counts from 0: with 2, the third request brings the count to 3, and 3 > 2
        // ends the dump. Answers queued above go out before the goodbye.
        if (leaveOn >= 0 && m_dump->BlockRequests() > leaveOn) {
            // Pulled off the link in the middle of the dump.
            m_leftDump = true;
            QueueLocked(CLinkFrame::ControlFrame(CLinkFrame::CTRL_BYE, 0).Encode());
        }
        if (m_pending.empty())
            return true;
    }
    // The PC waits for this answer before it asks again: handing it to the sending thread
    // would add that thread's wake-up to every round trip.
    const auto writeBegin = Clock::now();
    // On false the answer is still queued, so the sending thread must be woken for it. Times are
    // recorded just when this thread did the writing.
    if (!WritePendingNow())
        m_cond.notify_all();
    else if (block && !m_options.dump.timesFile.empty())
        m_blockTimes.push_back({m_lastRead, writeBegin, Clock::now()});
    return true;
}

void CSimDevice::WriteBlockTimes() const
{
    if (m_options.dump.timesFile.empty())
        return;
    // One line per block request: read, write begun, write ended, in ns of the monotonic clock.
    std::FILE* file = std::fopen(m_options.dump.timesFile.c_str(), "w");
    if (!file) {
        ZLOG_WARNING("devsim: cannot write the block times to %s", m_options.dump.timesFile.c_str());
        return;
    }
    for (const auto& times : m_blockTimes)
        std::fprintf(file, "%lld %lld %lld\n", static_cast<long long>(times[0].time_since_epoch().count()),
                     static_cast<long long>(times[1].time_since_epoch().count()),
                     static_cast<long long>(times[2].time_since_epoch().count()));
    std::fclose(file);
}

bool CSimDevice::WritePendingNow()
{
    std::unique_lock writing(m_writeMutex, std::try_to_lock);
    if (!writing)
        return false; // the sending thread is writing: it takes the answer next
    std::string out;
    {
        std::lock_guard lock(m_mutex);
        // During a stall the answer stays in the queue, and the sending thread writes it when the
        // stall ends.
        if (m_stop || Clock::now() < m_stallUntil)
            return false;
        out = TakePendingLocked();
    }
    // A failure loses the answer, as a wire would; the sending thread notices the link's state.
    // A block reply is larger than a pseudo-terminal holds: the writer waits in poll for the
    // room the PC's reader makes rather than spinning, which on a busy machine would keep the
    // kernel worker that moves the bytes off its CPU.
    WriteAll(out);
    return true;
}

std::string CSimDevice::TakePendingLocked()
{
    // Most often one answer waits (a dump block of 10 KiB): it is handed over, not copied.
    if (m_pending.size() == 1) {
        std::string out = std::move(m_pending.front());
        m_pending.pop_front();
        return out;
    }
    std::string out;
    while (!m_pending.empty()) {
        out += m_pending.front();
        m_pending.pop_front();
    }
    return out;
}

void CSimDevice::AnnounceDumpLocked(Clock::time_point now)
{
    if (!m_announcing || now < m_announceDue)
        return;
    // Moved on before the lookup that may fail. If it stayed in the past, TxLoop would take it as
    // its wake-up time and spin.
    m_announceDue = now + kAnnounceEvery;
    const uint32_t id = m_options.dump.usb ? m_catalog->UsbDumpId() : m_catalog->SerialDumpId();
    const CSimCatalog::Entry* entry = m_catalog->Find(id);
    if (!entry)
        return; // a database without the signal: the PC could not recognise it either
    for (int i = 0; i < kAnnounceBurst; ++i)
        QueueMessageLocked({1, CTraceGenerator::Compose(m_catalog->Chip(), *entry->record,
                                                        m_generator.MakePayload(*entry)),
                            0});
}

// One read may hold the end of a command line and the start of the data that follows it, so the
// state is tested again before each step. In a data line the responder reports how many bytes it
// took.
void CSimDevice::FeedText(const uint8_t* bytes, size_t count)
{
    size_t at = 0;
    while (at < count) {
        if (m_responder.InAudioData()) {
            CAtResponder::Answer answer;
            at += m_responder.TakeAudioData(reinterpret_cast<const char*>(bytes) + at, count - at, answer);
            QueueAnswer(answer, false);
            continue;
        }
        // One at a time: a command may start a data line, whose characters pass the splitter.
        m_lines->Feed(bytes + at, 1);
        ++at;
    }
}

void CSimDevice::OnCommandText(const std::string& text)
{
    // Sleeps in the receiving thread without m_mutex: the stream goes on, while later commands
    // wait in the descriptor.
    if (m_options.atDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_options.atDelayMs));
    QueueAnswer(m_responder.RespondAll(text), true);
}

void CSimDevice::QueueAnswer(const CAtResponder::Answer& answer, bool command)
{
    {
        std::lock_guard lock(m_mutex);
        if (command)
            ++m_stats.atCommands;
        for (const std::string& line : answer.lines) {
            if (m_options.textPort)
                QueueLocked(line);
            else
                QueueMessageLocked({0, line, 0});
        }
        if (!m_options.textPort)
            for (const SimMessage& trace : answer.traces)
                QueueMessageLocked(trace);
        if (answer.logCtrl)
            m_logOn = *answer.logCtrl != 0;
    }
    m_cond.notify_all();
    // Called after the lock is released, since Crash takes it. The answer is already queued and so
    // precedes the dump announcement.
    if (answer.crash)
        Crash();
}

void CSimDevice::QueueLocked(const std::string& bytes)
{
    m_pending.push_back(bytes);
}

void CSimDevice::QueueMessageLocked(const SimMessage& message)
{
    m_pending.push_back(CLinkFrame::Message(message.protocol, message.data.data(),
                                            static_cast<uint32_t>(message.data.size()), DeviceTime(), message.logSource)
                            .Encode());
}

// ---- what the device sends ----

void CSimDevice::TxLoop()
{
    CThreadName::SetCurrent("SimDevTx" + std::to_string(m_options.index));
    for (;;) {
        {
            // Each wake-up, spurious ones included, starts the tests over, so their order is also
            // the priority: stop, stall, announcement, then answers and stream.
            std::unique_lock lock(m_mutex);
            for (;;) {
                if (m_stop)
                    return;
                const auto now = Clock::now();
                if (now < m_stallUntil) {
                    m_cond.wait_until(lock, m_stallUntil);
                    continue;
                }
                AnnounceDumpLocked(now);
                // With the stream on and no answer waiting, StreamDueLocked also fetches the next
                // message into m_held; the wake-up time below relies on that.
                if (!m_pending.empty() || StreamDueLocked(now))
                    break;
                std::optional<Clock::time_point> until;
                if (m_streaming && m_logOn && !m_done && m_held)
                    until = m_lastDue + m_heldGap;
                if (m_announcing && (!until || m_announceDue < *until))
                    until = m_announceDue;
                if (until)
                    m_cond.wait_until(lock, *until);
                else
                    m_cond.wait(lock);
            }
        }
        // m_mutex is released by now, as WriteDue takes the write lock first. The receiving thread
        // may have sent the answers in the meantime; then there may be nothing to write, which
        // counts as success.
        if (!WriteDue()) {
            // The link is gone or the device stops: what was not written is lost, as on a wire.
            std::unique_lock lock(m_mutex);
            m_cond.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_stop; });
        }
    }
}

bool CSimDevice::WriteDue()
{
    // Taken and written under the write lock, so that answers the receiving thread writes
    // itself keep their place among what this thread sends.
    std::lock_guard writing(m_writeMutex);
    std::string out;
    {
        std::lock_guard lock(m_mutex);
        if (m_stop)
            return false;
        out = TakePendingLocked();
        AppendStreamLocked(out, Clock::now());
    }
    return out.empty() || WriteAll(out);
}

bool CSimDevice::FetchLocked()
{
    if (m_held)
        return true;
    if (m_options.count != 0 && m_stats.streamSent >= m_options.count) {
        m_done = true;
        return false;
    }
    SimMessage message;
    // A generated message leaves this at 0 and is paced by the rate: 100 a second gives 1e9 / 100
    // = 10,000,000 ns, or 10 ms.
    std::chrono::milliseconds gap{0};
    if (m_replay) {
        if (!m_replay->Next(message, gap)) {
            m_done = true;
            return false;
        }
    } else {
        m_generator.Next(message);
    }
    // A replayed log keeps its own pace unless told to hurry; the rate paces the rest.
    if (m_replay && !m_options.fast && gap.count() > 0)
        m_heldGap = gap;
    else if (m_options.rate > 0 && !(m_replay && m_options.fast))
        m_heldGap = std::chrono::nanoseconds(static_cast<int64_t>(1e9 / m_options.rate));
    else
        m_heldGap = std::chrono::nanoseconds(0);
    m_held = std::move(message);
    return true;
}

bool CSimDevice::StreamDueLocked(Clock::time_point now)
{
    if (!m_streaming || !m_logOn || m_done || m_options.textPort || !FetchLocked())
        return false;
    return now >= m_lastDue + m_heldGap;
}

void CSimDevice::AppendStreamLocked(std::string& out, Clock::time_point now)
{
    // now stays the same for the whole run, so a stall begun by one of its messages lies after it
    // and ends the run. With a gap of 0 each message is due at once, and the size limit ends it.
    while (out.size() < kWriteChunk && now >= m_stallUntil && StreamDueLocked(now)) {
        // With a gap of 10 ms, waking 35 ms after the last due time sends three messages and
        // leaves m_lastDue at 30, so the fourth is due at 40. Counting from due times keeps late
        // wake-ups from lowering the rate.
        m_lastDue += m_heldGap;
        if (m_lastDue < now - kMaxLag)
            m_lastDue = now;
        AppendStreamMessageLocked(out, *m_held);
        m_held.reset();
    }
}

void CSimDevice::AppendStreamMessageLocked(std::string& out, const SimMessage& message)
{
    // Counted from 1: with corruptEvery 5, messages 5, 10 and 15 are hit. Damaged messages count
    // towards the stream's length too.
    const uint64_t k = ++m_stats.streamSent;
    const Faults& f = m_options.faults;
    // A requested fault comes before the periodic one and uses up one request, even when both fall
    // on the same message.
    auto due = [k](uint64_t every, uint64_t& next) {
        if (next > 0) {
            --next;
            return true;
        }
        return every != 0 && k % every == 0;
    };
    if (due(f.noiseEvery, m_noiseNext)) {
        // Bytes that never start a frame.
        const int n = std::uniform_int_distribution<int>(1, 16)(m_noise);
        for (int i = 0; i < n; ++i)
            out.push_back(static_cast<char>(std::uniform_int_distribution<int>(0, 0xA4)(m_noise)));
        ++m_stats.noise;
    }
    const size_t start = out.size();
    CLinkFrame::Message(message.protocol, message.data.data(), static_cast<uint32_t>(message.data.size()),
                        DeviceTime(), message.logSource)
        .AppendTo(out);
    const size_t length = message.data.size();
    // A truncated message is not corrupted as well; a waiting CorruptNext request is kept for a
    // later message. Of 10 data bytes the first 5 remain, and nothing after them.
    if (due(f.truncateEvery, m_truncateNext)) {
        out.resize(start + CLinkFrame::kHeaderSize + length / 2);
        ++m_stats.truncated;
    } else if (due(f.corruptEvery, m_corruptNext)) {
        const size_t at = start + CLinkFrame::kHeaderSize + (length > 0 ? length / 2 : 0);
        out[at] = static_cast<char>(out[at] ^ 0x5A);
        ++m_stats.corrupted;
    }
    // Takes effect after this message: the run built so far is still written before the silence
    // begins.
    if (f.stallEvery != 0 && f.stallMs > 0 && k % f.stallEvery == 0) {
        m_stallUntil = Clock::now() + std::chrono::milliseconds(f.stallMs);
        ++m_stats.stalls;
    }
}

// False means the rest of the bytes is lost. The caller must not hold m_mutex, which is not
// recursive and is taken below for the statistics.
bool CSimDevice::WriteAll(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            std::lock_guard lock(m_mutex);
            m_stats.bytesWritten += static_cast<uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return false;
        // There is no time limit, so the eventfd is what lets Stop end this wait when the PC has
        // ceased to read.
        pollfd fds[2] = {{m_fd, POLLOUT, 0}, {m_wakeFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return false;
        if (fds[1].revents & POLLIN) {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return false;
        }
        // poll would go on returning at once for these states, so trying again would only spin.
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            return false;
    }
    return true;
}
