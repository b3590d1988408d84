/*
 * Joins the audio messages of the checked signals into one gapless timeline, plays it through the
 * wave output and reports the position. Play fixes the format and selection, opens the output and
 * starts the run. Run fills m_cache from the logs and builds m_playMap and the waveform where
 * these are empty, posts that the player is ready, then writes the payloads. m_files, m_cache and
 * m_playMap have no lock, so StopPlayback must end the run before they change; m_selection guards
 * the signal ids, m_waveMutex the waveform and status.
 */
#include "CPlayTrackController.h"

#include "IPlayTrackMessages.h"
#include "IWaveOutput.h"
#include "NewestAudioLogs.h"
#include "core/CLog.h"
#include "core/INotifier.h"
#include "platform/CFileException.h"
#include "storage/COmnitraceFile.h"
#include "trace/message/CZIRKMessage.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <thread>

namespace {

// Assembles the bytes by shifts, lowest first, so neither the alignment of the payload nor the
// byte order of the machine matters. The bytes 34 12 give 0x1234, with the unused upper bits zero.
template <int Bytes>
uint32_t RawSample(const uint8_t* at)
{
    uint32_t raw = 0;
    for (int i = 0; i < Bytes; ++i)
        raw |= uint32_t{at[i]} << (8 * i);
    return raw;
}

// The cast to the sample's own width restores the sign that the raw value lacks: 0xC000 at two
// bytes is -16384, and divided by 32768 gives -0.5.
template <int Bytes>
double SampleValue(uint32_t raw, double divisor)
{
    if constexpr (Bytes == 1)
        return static_cast<int8_t>(raw) / divisor;
    else if constexpr (Bytes == 2)
        return static_cast<int16_t>(raw) / divisor;
    else
        return static_cast<int32_t>(raw) / divisor;
}

// The kept points of one payload; samples counts every sample, kept or not.
template <int Bytes>
void KeepChanges(const uint8_t* data, size_t count, double rate, double divisor, bool widthKnown, uint32_t& previous,
                 uint64_t& samples, std::vector<double>& times, std::vector<double>& values)
{
    // A point is stored where the value changes: samples 5, 5, 5, 7 at 16000 Hz give points at 0
    // and 3/16000 s. Both previous and samples are references that carry on into the next payload,
    // so a level held across two messages yields one point and the time does not start over.
    for (size_t i = 0; i < count; ++i, data += Bytes, ++samples) {
        const uint32_t raw = RawSample<Bytes>(data);
        if (raw == previous)
            continue;
        previous = raw;
        times.push_back(static_cast<double>(samples) / rate);
        values.push_back(widthKnown ? SampleValue<Bytes>(raw, divisor) : 0.0);
    }
}

} // namespace

CPlayTrackController::CPlayTrackController(IWaveOutput& output, CPCMTarget& target, INotifier& notifier,
                                           IWorkerEventSink* events, bool offline, CImcBulidIn* requests)
    : m_output(output), m_target(target), m_notifier(notifier), m_events(events), m_offline(offline),
      m_requests(requests)
{
    // Forced, so that the first Play has a format of its own and builds a timeline even when the
    // target equals the default.
    UpdateFormat(true);
}

CPlayTrackController::~CPlayTrackController()
{
    // The run uses this object's members, so it has to end before they are destroyed.
    StopPlayback();
}

void CPlayTrackController::AddSignal(const std::string& name, uint32_t id)
{
    m_signals.push_back({name, id, false});
    // The run copies m_listed on its own thread, hence the lock; m_signals is not read by the run
    // and needs none.
    std::lock_guard lock(m_selection);
    m_listed.insert(id);
}

void CPlayTrackController::ClearSignals()
{
    m_signals.clear();
    std::lock_guard lock(m_selection);
    m_listed.clear();
    m_selected.clear();
}

void CPlayTrackController::SetChecked(size_t row, bool checked)
{
    if (row < m_signals.size())
        m_signals[row].checked = checked;
}

// The ids come in row order, and Play compares the whole list with the last one, so the same
// checks give the same list and no rebuild.
std::vector<uint32_t> CPlayTrackController::CheckedIds() const
{
    std::vector<uint32_t> ids;
    for (const Signal& signal : m_signals) {
        if (signal.checked)
            ids.push_back(signal.id);
    }
    return ids;
}

// Takes a copy of the shared target, so that a later edit of it has no effect until the next call.
// m_formatChanged stays set until a Play drops the old timeline.
bool CPlayTrackController::UpdateFormat(bool force)
{
    if (!force && m_target == m_format)
        return false;
    m_format = m_target;
    m_formatChanged = true;
    return true;
}

// ---- the buttons ----

CPlayTrackController::PlayResult CPlayTrackController::Play()
{
    return Play(CheckedIds());
}

CPlayTrackController::PlayResult CPlayTrackController::Play(const std::vector<uint32_t>& checked)
{
    if (m_playing)
        return PlayResult::alreadyPlaying;
    if (checked.empty()) {
        m_notifier.ShowMessage(kNoSignal, kCaption, INotifier::Warning);
        return PlayResult::noSignal;
    }
    // A run left from before (it may still write) ends before anything it reads changes.
    StopPlayback();
    bool rebuild = m_formatChanged;
    {
        std::lock_guard lock(m_selection);
        if (checked != m_selected) {
            m_selected = checked;
            rebuild = true;
        }
    }
    // The emptied play map is what makes Run build again, so the flag can be cleared here even if
    // the output then fails to open. m_cache stays, as it holds the listed signals whatever is
    // checked and its payloads do not depend on the format.
    if (rebuild) {
        m_formatChanged = false;
        DropTimeline();
        m_marker = 0;
    }
    if (m_output.Open(static_cast<uint32_t>(m_format.m_sampleRate), static_cast<uint16_t>(m_format.m_bits),
                      static_cast<uint16_t>(m_format.m_channels)) != 0) {
        m_notifier.ShowMessage(kOpenFailed, kCaption, INotifier::Warning);
        return PlayResult::openFailed;
    }
    if (!m_offline)
        AskLogFiles();
    // The run and the ticks use this copy, so an UpdateFormat during playback cannot separate them
    // from the format the output was opened with.
    m_runFormat = m_format;
    m_start = m_marker;
    m_lastTick = -1;
    m_stillTicks = 0;
    m_paused = false;
    // StopPlayback above left m_stop set; a run started with it set would return at once.
    m_stop = false;
    m_playing = true;
    // Set before the thread exists: Run clears it at its end, and setting it after Create could
    // overwrite that and leave a finished run looking active.
    m_runActive = true;
    m_player.Create();
    return rebuild ? PlayResult::rebuilding : PlayResult::replaying;
}

// Differs from Stop in the m_paused flag alone. The play map survives both, so the next Play with
// the same checks and format starts at m_marker without a rebuild.
void CPlayTrackController::Pause()
{
    m_paused = true;
    StopPlayback();
    m_playing = false;
}

void CPlayTrackController::Stop()
{
    m_paused = false;
    StopPlayback();
    m_playing = false;
}

void CPlayTrackController::NewLogFile(const std::string& path)
{
    m_playing = false;
    m_paused = false;
    // The run reads the file list and the cache without a lock, so it must be over before they are
    // cleared.
    StopPlayback();
    m_files.clear();
    if (!path.empty())
        m_files.push_back(path);
    m_cache.clear();
    DropTimeline();
    m_start = 0;
    m_marker = 0;
}

void CPlayTrackController::Reset()
{
    m_playing = false;
    StopPlayback();
    DropTimeline();
    m_start = 0;
    m_marker = 0;
    m_files.clear();
    m_cache.clear();
}

void CPlayTrackController::CaptureState(uint32_t imcId)
{
    switch (imcId) {
    case kImcStart:
        // m_captureState is 0 while capturing, 1 when paused and 2 when stopped. Only a start out
        // of the pause discards what was read.
        if (m_captureState == 1) {
            // The capture goes on into new logs: what was read goes, after the run that reads it.
            StopPlayback();
            m_playing = false;
            DropTimeline();
            m_marker = 0;
            m_files.clear();
            m_cache.clear();
        }
        m_captureState = 0;
        break;
    case kImcPause:
        m_captureState = 1;
        break;
    case kImcStop:
        m_captureState = 2;
        break;
    case kImcClear:
        Reset();
        break;
    default:
        break;
    }
}

// A live capture allows the commands once it is paused or stopped; offline they are available at
// all times.
bool CPlayTrackController::CommandsEnabled() const
{
    return m_offline || m_captureState == 1 || m_captureState == 2;
}

// The newest logs, oldest first. An answer replaces the list, so that a log named again is not
// read (and played) twice; no answer leaves it.
void CPlayTrackController::AskLogFiles()
{
    if (m_requests)
        NewestAudioLogs(*m_requests, kLogCount, m_files);
}

void CPlayTrackController::StopPlayback()
{
    // Set before the output closes: a Write released by Close returns into PlayFrom, which must
    // find the flag before it takes the next entry.
    m_stop = true;
    // Closing first releases a Write that waits for room, so the run ends at once.
    m_output.Close();
    m_player.StopThread(true);
}

// The play map and its end are changed without a lock, so call this after StopPlayback. The
// waveform has its mutex because the run and TakeWaveform share it.
void CPlayTrackController::DropTimeline()
{
    m_playMap.clear();
    m_timelineEnd = 0;
    std::lock_guard lock(m_waveMutex);
    m_wave = {};
    m_waveReady = false;
}

// ---- the tick ----

CPlayTrackController::Tick CPlayTrackController::OnTick()
{
    // m_timelineEnd is 0 from DropTimeline until the run has built the new timeline, and a tick in
    // between counts as ended; ticks belong after the ready message.
    const double end = m_timelineEnd;
    const uint32_t samples = m_output.PlayedSamples();
    const double rate = m_runFormat.m_sampleRate;
    Tick tick;
    // Without a position to read, the tick is placed at or past the end and so reports the
    // playback as ended. Otherwise 8000 samples at 16000 Hz from a start of 2 s give 2.5 s.
    if (samples == IWaveOutput::kNoPosition || rate <= 0)
        tick.position = std::max(end, m_start);
    else
        tick.position = samples / rate + m_start;
    // A position that stands still for a while once everything is written is where the sound
    // ended; while the run still writes it is only waiting for data.
    if (std::fabs(tick.position - m_lastTick) < kEndThreshold && tick.position > kEndThreshold && !m_runActive) {
        // m_lastTick is not moved while the position stands still, so slow progress adds up
        // against it and resets the count. Once the count is reached, placing the tick at the end
        // makes the test below report it.
        if (++m_stillTicks >= kStallTicks)
            tick.position = end;
    } else {
        m_stillTicks = 0;
        m_lastTick = tick.position;
    }
    tick.ended = tick.position >= end;
    if (tick.ended)
        m_playing = false;
    return tick;
}

// Hands each built waveform over once: a second call answers false until another timeline is
// built. A replay builds none.
bool CPlayTrackController::TakeWaveform(Waveform& out)
{
    std::lock_guard lock(m_waveMutex);
    if (!m_waveReady)
        return false;
    out = std::move(m_wave);
    m_wave = {};
    m_waveReady = false;
    return true;
}

std::string CPlayTrackController::Status() const
{
    std::lock_guard lock(m_waveMutex);
    return m_status;
}

// Polls the flag that Run clears on its way out. The time limit is checked only while the run is
// active, so a finished run gives true even with a limit of 0.
bool CPlayTrackController::WaitRunEnded(int timeoutMs) const
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_runActive) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// ---- the run ----

void CPlayTrackController::Run()
{
    // The destructor clears the flag on every way out of Run, the early returns included, so
    // WaitRunEnded and OnTick do not take a finished run for an active one.
    struct EndOfRun {
        std::atomic<bool>& active;
        ~EndOfRun() { active = false; }
    } endOfRun{m_runActive};
    {
        // The run works on its own copies, so AddSignal and ClearSignals can change the lists
        // meanwhile without holding up the reading.
        std::lock_guard lock(m_selection);
        m_runListed = m_listed;
        m_runSelected = std::set<uint32_t>(m_selected.begin(), m_selected.end());
    }
    {
        std::lock_guard lock(m_waveMutex);
        m_status.clear();
    }
    // A map kept from an earlier run is replayed as it is, with neither reading nor building.
    if (m_playMap.empty()) {
        std::vector<std::string> unreadable;
        if (m_cache.empty())
            ReadLogs(unreadable);
        Waveform wave;
        const bool built = !m_stop && BuildTimeline(wave);
        // A stopped run leaves without a status or a message, since whoever stopped it is not
        // waiting for the player to be ready.
        if (m_stop)
            return;
        if (!built) {
            const std::string status = NothingToPlay(unreadable);
            ZLOG_INFO("%s", status.c_str());
            {
                std::lock_guard lock(m_waveMutex);
                m_status = status;
            }
            m_playing = false;
            IPlayTrackMessages::PostPlayerReady(m_events, false);
            return;
        }
        // The waveform is stored before the ready message is posted, so its handler can take it at
        // once.
        std::lock_guard lock(m_waveMutex);
        m_wave = std::move(wave);
        m_waveReady = true;
    }
    IPlayTrackMessages::PostPlayerReady(m_events, true);
    PlayFrom(m_start);
    // A run that was stopped has had its output closed, so the end is announced for a complete run
    // only.
    if (!m_stop)
        m_output.EndOfRun();
}

void CPlayTrackController::ReadLogs(std::vector<std::string>& unreadable)
{
    for (const std::string& path : m_files) {
        if (m_stop)
            return;
        if (!ReadLog(path))
            unreadable.push_back(path);
    }
}

std::string CPlayTrackController::NothingToPlay(const std::vector<std::string>& unreadable) const
{
    if (m_files.empty())
        return "Nothing to play: no log to read.";
    std::string status = "Nothing to play: no audio of a checked signal in the logs.";
    for (const std::string& path : unreadable)
        status += " Cannot open " + path + ".";
    return status;
}

// False means that the log could not be opened. A log that fails part way keeps the messages read
// so far and still gives true, so NothingToPlay does not name it.
bool CPlayTrackController::ReadLog(const std::string& path)
{
    COmnitraceFile file;
    if (!file.Open(path, 0, 0, 1)) {
        ZLOG_ERROR("Open Log File failed: %s, reason:%s", path.c_str(), file.GetLastErrorText().c_str());
        return false;
    }
    auto message = std::make_shared<CZIRKMessage>();
    uint64_t last = 0;
    try {
        // Every call moves past a record or answers 0 at the header or a cut record, so a
        // damaged log ends too.
        while (!m_stop && file.GetNextMessage(message)) {
            if (message->IsEmpty() || (message->GetProtocol() == CZIRKMessage::PROTOCOL_OMNITRACE &&
                                       message->GetDataLength() > CZIRKMessage::kMaxOmnitraceData)) {
                ZLOG_ERROR("Read log data error %llu, skip it!", static_cast<unsigned long long>(last + 1));
                continue;
            }
            last = message->GetMessageNumber();
            // Filtered by the listed signals rather than the checked ones, so that a change of
            // checks can be served from the cache without reading the logs again.
            if (message->GetProtocol() != CZIRKMessage::PROTOCOL_OMNITRACE || !m_runListed.count(message->GetMsgId()))
                continue;
            m_cache.push_back(std::move(message));
            // The cache now owns the message just read, so the next record needs a new object;
            // skipped records reuse the old one.
            message = std::make_shared<CZIRKMessage>();
        }
    } catch (const CFileException& e) {
        ZLOG_WARNING("Encounter ArchiveException, message number:%llu, cause: %d (%s)",
                     static_cast<unsigned long long>(last + 1), e.GetCause(), e.what());
    } catch (const std::exception& e) {
        ZLOG_ERROR("reading log file %s failed, error:%s", path.c_str(), e.what());
    }
    file.Close();
    return true;
}

bool CPlayTrackController::BuildTimeline(Waveform& wave)
{
    const size_t bytes = static_cast<size_t>(std::max(0, m_runFormat.m_bits / 8));
    // One pass to count, so that the points are never copied while they grow.
    size_t total = 0;
    size_t entries = 0;
    for (const auto& message : m_cache) {
        if (!m_runSelected.count(message->GetMsgId()))
            continue;
        const size_t n = message->GetDataLen();
        // The same limit as in ExtractSamples, so the reserve fits what is added later. 320 bytes
        // at 16 bits count as 160 samples; the one extra point reserved is for the tail.
        if (bytes > 0 && n > bytes) {
            total += n / bytes;
            ++entries;
        }
    }
    wave.times.reserve(total + 1);
    wave.values.reserve(total + 1);
    m_playMap.reserve(entries);

    const double rate = m_runFormat.m_sampleRate;
    // Samples of up to three bytes leave the top byte zero and cannot equal this value, so their
    // first sample always gives a point.
    uint32_t previous = 0xFFFFFFFF;
    uint64_t samples = 0;
    size_t tooShort = 0;
    for (const auto& message : m_cache) {
        if (m_stop)
            return false;
        if (!m_runSelected.count(message->GetMsgId()))
            continue;
        // Taken before ExtractSamples moves the count on. With 160-sample messages at 16000 Hz the
        // entries start at 0, 0.01 and 0.02 s, whatever time passed between the messages in the
        // log.
        const double start = samples / rate;
        if (ExtractSamples(*message, previous, samples, wave))
            m_playMap.push_back({start, message});
        else
            ++tooShort;
    }
    const double end = samples / rate;
    m_timelineEnd = end;
    if (tooShort > 0)
        ZLOG_WARNING("%zu audio messages too short for one sample of %zu bytes were left out", tooShort, bytes);
    if (wave.times.empty())
        return false;
    // Only changes are stored, so a level held to the end has no point there; this one carries the
    // curve on to the full length.
    if (end - wave.times.back() > kTailThreshold) {
        wave.times.push_back(end);
        wave.values.push_back(wave.values.back());
    }
    wave.end = end;
    wave.start = m_start;
    return true;
}

bool CPlayTrackController::ExtractSamples(const CZIRKMessage& message, uint32_t& previous, uint64_t& samples,
                                          Waveform& wave) const
{
    const int bits = m_runFormat.m_bits;
    const size_t bytes = static_cast<size_t>(std::max(0, bits / 8));
    const size_t n = message.GetDataLen();
    // More than one sample's bytes are required: at 16 bits a payload of 2 bytes is refused, while
    // 3 bytes give one sample and the odd byte is ignored.
    if (bytes == 0 || n <= bytes || m_runFormat.m_sampleRate <= 0)
        return false;
    const uint8_t* data = message.GetData(0);
    if (!data)
        return false;
    const size_t count = n / bytes;
    const double rate = m_runFormat.m_sampleRate;
    // Full scale for signed samples, 32768 at 16 bits, which brings the values into the range from
    // -1 to just under 1.
    const double divisor = std::ldexp(1.0, bits - 1);
    // Other widths still mark where the samples change, but each of their points has the value 0.
    const bool known = bits == 8 || bits == 16 || bits == 32;
    switch (bytes) {
    case 1:
        KeepChanges<1>(data, count, rate, divisor, known, previous, samples, wave.times, wave.values);
        break;
    case 2:
        KeepChanges<2>(data, count, rate, divisor, known, previous, samples, wave.times, wave.values);
        break;
    case 3:
        KeepChanges<3>(data, count, rate, divisor, known, previous, samples, wave.times, wave.values);
        break;
    default:
        // Wider samples: the low four bytes tell a change.
        for (size_t i = 0; i < count; ++i, ++samples) {
            // At least four bytes per sample are certain in this branch, so the read stays inside
            // the sample.
            const uint32_t raw = RawSample<4>(data + i * bytes);
            if (raw == previous)
                continue;
            previous = raw;
            wave.times.push_back(static_cast<double>(samples) / rate);
            wave.values.push_back(bytes == 4 && known ? SampleValue<4>(raw, divisor) : 0.0);
        }
        break;
    }
    return true;
}

void CPlayTrackController::PlayFrom(double start)
{
    // Whole frames only: a stray byte would shift every sample after it.
    const size_t frame = static_cast<size_t>(std::max(1, m_runFormat.m_bits / 8 * std::max(1, m_runFormat.m_channels)));
    for (const PlayEntry& entry : m_playMap) {
        if (m_stop)
            return;
        // Entries are played whole or not at all: a start inside an entry begins with the next
        // one. The tolerance keeps an entry whose computed start falls just short of the marker
        // through rounding.
        if (entry.start + kStartTolerance < start)
            continue;
        const size_t n = entry.message->GetDataLen();
        const size_t whole = n - n % frame;
        // This may wait for room in the output, and meanwhile m_stop is not looked at;
        // StopPlayback relies on Close to end the wait.
        if (whole > 0)
            m_output.Write(entry.message->GetData(0), static_cast<int>(whole));
    }
}
