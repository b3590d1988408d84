#pragma once
#include "CPCMTarget.h"
#include "core/CThread.h"
#include "core/IRunnable.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CImcBulidIn;
class CZIRKMessage;
class INotifier;
class IWaveOutput;
class IWorkerEventSink;

// The player behind the play-track dialog. Play reads the audio messages of the listed
// signals from the log files once into a cache, lays the payloads of the checked signals end
// to end on a timeline (a message too short for one sample takes no place), makes the
// waveform (a point where the raw sample changes, and one at the end), and writes the
// payloads from the start position on to the wave output. Samples are little endian, of
// bits / 8 bytes; the byte order setting is kept but does not change how they are read.
//
// The run is the thread "PlayTrackDlg", which the controller owns and joins. When the
// timeline is ready the thread posts WM_AB_PLAYER_READY (IPlayTrackMessages) to the dialog,
// which takes the waveform (TakeWaveform) and calls OnTick every 100 ms: the position comes
// from the wave output's played samples at the rate being played; a position that reaches the
// timeline end, or that stands still for kStallTicks ticks after the run has written
// everything, ends the playback.
//
// The signal list: one row per AddSignal (name, id, checked); Play plays the checked rows.
// Online, Play asks the log loader for the newest logs (6031 as a list, oldest first) and
// reads those of more than 4 bytes; offline it reads the log the frame loads (NewLogFile).
//
// Threading: every public operation runs on the user-interface thread. The run takes its
// copies of the listed and selected ids under the selection lock when it starts (the frame
// may add signals while it reads); it works on the format copied when Play starts it, and on
// the cache and timeline, which the user-interface thread changes only after it has stopped
// the run.
class CPlayTrackController : private IRunnable {
public:
    static constexpr const char* kThreadName = "PlayTrackDlg";
    static constexpr const char* kCaption = "Audio";
    static constexpr const char* kNoSignal = "Please select at least one signal that is ready to play!";
    static constexpr const char* kOpenFailed = "Open PCM device failed!";
    static constexpr int kTickMs = 100;
    static constexpr double kStartTolerance = 0.0001;
    static constexpr double kTailThreshold = 0.001f;
    static constexpr double kEndThreshold = 0.0001f;
    // Ticks a position must stand still, once the run has written everything, to count as the
    // end: the sound server's position stands still for over a second when playing starts.
    static constexpr int kStallTicks = 30;
    // Capture states (IMC ids) the frame passes on.
    static constexpr uint32_t kImcStart = 6037, kImcPause = 6038, kImcStop = 6039, kImcClear = 6040;

    // replaying: the checks and format are those of the last Play, so a timeline built then is
    // kept and the marker stays; rebuilding: the timeline goes (the dialog clears its series)
    // and the marker is back at 0.
    enum class PlayResult { alreadyPlaying, noSignal, openFailed, replaying, rebuilding };

    // What the dialog draws once per built timeline: the points, the time axis 0 to end and
    // the start marker.
    struct Waveform {
        std::vector<double> times;
        std::vector<double> values;
        double end = 0;
        double start = 0;
    };
    // One tick: where the position line goes; ended when playback reached the timeline end.
    struct Tick {
        double position = 0;
        bool ended = false;
    };
    // A message on the timeline.
    struct PlayEntry {
        double start;
        std::shared_ptr<CZIRKMessage> message;
    };
    // A row of the signal list.
    struct Signal {
        std::string name;
        uint32_t id = 0;
        bool checked = false;
    };
    // How many of the newest logs Play asks for online.
    static constexpr int kLogCount = 20;

    // events: where the player reports (the dialog, which may come later: SetEventSink).
    // requests: online, the log loader's list of logs; null reads no log online.
    CPlayTrackController(IWaveOutput& output, CPCMTarget& target, INotifier& notifier, IWorkerEventSink* events,
                         bool offline, CImcBulidIn* requests = nullptr);
    ~CPlayTrackController() override;
    CPlayTrackController(const CPlayTrackController&) = delete;
    CPlayTrackController& operator=(const CPlayTrackController&) = delete;

    // While no run goes on (the dialog binds itself as it is made and unbinds as it goes).
    void SetEventSink(IWorkerEventSink* events) { m_events = events; }

    // A row at the end of the signal list, unchecked; its id's messages are cached when the
    // logs are read (an id listed already stays listed once).
    void AddSignal(const std::string& name, uint32_t id);
    // The database changed: no signal is listed or selected.
    void ClearSignals();
    const std::vector<Signal>& Signals() const { return m_signals; }
    void SetChecked(size_t row, bool checked);
    // The ids of the checked rows, in row order.
    std::vector<uint32_t> CheckedIds() const;
    // Copies the process-wide format when it differs (or with force); true when copied. The
    // next Play then builds the timeline again.
    bool UpdateFormat(bool force);
    const CPCMTarget& Format() const { return m_format; }
    // The process-wide format the format dialog edits.
    CPCMTarget& Target() const { return m_target; }
    INotifier& Notifier() const { return m_notifier; }

    // The buttons. Play tells the box itself (noSignal, openFailed); without arguments it
    // plays the checked rows.
    PlayResult Play();
    PlayResult Play(const std::vector<uint32_t>& checked);
    void Pause();
    void Stop();
    // Offline: the log the frame loads (empty: none); everything built goes.
    void NewLogFile(const std::string& path);
    // The capture was cleared: playback stops, the timeline, cache and files go; the signals stay.
    void Reset();
    // The capture state (kImcStart ... kImcClear); a start after a pause drops the cache.
    void CaptureState(uint32_t imcId);
    // Online the buttons follow the capture: usable once it is paused or stopped.
    bool CommandsEnabled() const;
    // A click on the chart: the next Play starts there.
    void SetMarker(double seconds) { m_marker = seconds; }
    double Marker() const { return m_marker; }

    Tick OnTick();
    // The waveform of the last built timeline, once; false when none waits.
    bool TakeWaveform(Waveform& out);
    // What the last run that found nothing to play says about it; empty otherwise.
    std::string Status() const;

    bool IsPlaying() const { return m_playing; }
    bool IsPaused() const { return m_paused; }
    double TimelineEnd() const { return m_timelineEnd; }
    double StartPosition() const { return m_start; }
    // While no run goes on.
    const std::vector<PlayEntry>& PlayMap() const { return m_playMap; }
    size_t CachedMessages() const { return m_cache.size(); }
    // Waits until the run has ended (tests); false after the time-out.
    bool WaitRunEnded(int timeoutMs) const;

private:
    void Run() override;
    void StopPlayback();
    void DropTimeline();
    void AskLogFiles();
    void ReadLogs(std::vector<std::string>& unreadable);
    bool ReadLog(const std::string& path);
    std::string NothingToPlay(const std::vector<std::string>& unreadable) const;
    bool BuildTimeline(Waveform& wave);
    bool ExtractSamples(const CZIRKMessage& message, uint32_t& previous, uint64_t& samples, Waveform& wave) const;
    void PlayFrom(double start);

    IWaveOutput& m_output;
    CPCMTarget& m_target;
    INotifier& m_notifier;
    std::atomic<IWorkerEventSink*> m_events;
    const bool m_offline;
    CImcBulidIn* m_requests;

    std::vector<Signal> m_signals;
    // Guards the listed and selected ids, which the run copies as it starts.
    mutable std::mutex m_selection;
    std::set<uint32_t> m_listed;
    std::vector<uint32_t> m_selected;
    std::vector<std::string> m_files;
    CPCMTarget m_format;
    bool m_formatChanged = false;
    int m_captureState = -1;
    double m_marker = 0;
    double m_start = 0;
    double m_lastTick = -1;
    int m_stillTicks = 0;

    // What a run reads: the ids taken as it starts, the format when Play starts it.
    std::set<uint32_t> m_runListed;
    std::set<uint32_t> m_runSelected;
    CPCMTarget m_runFormat;

    // The run's, and the user-interface thread's once the run has ended.
    std::vector<std::shared_ptr<CZIRKMessage>> m_cache;
    std::vector<PlayEntry> m_playMap;

    std::atomic<double> m_timelineEnd{0};
    std::atomic<bool> m_playing{false};
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_runActive{false};

    mutable std::mutex m_waveMutex;
    Waveform m_wave;
    bool m_waveReady = false;
    std::string m_status;

    // Last: it goes first, so no run outlives what it uses.
    CThread m_player{this, kThreadName};
};
