#pragma once
#include "CAtResponder.h"
#include "CDumpResponder.h"
#include "CSimCatalog.h"
#include "CTraceGenerator.h"
#include "SimMessage.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

class CFrameDecoder;
class CLogReplay;
class CTextLineSplitter;
class CLinkFrame;

// One simulated device on the device side of a byte link (a pseudo-terminal's master side,
// a socket). It answers the PC's control frames and AT commands and, while the PC is
// connected, sends a trace stream: made from the signal database or replayed from a stored
// log. Faults can be injected into the stream: damaged frames, frames cut short, line noise
// and stalls. An AT port (textPort) speaks plain text lines and sends no stream.
//
// A crash (Crash, or the AT command "AT+MVCRASH") stops the stream and puts the device in its
// RAM dump mode: it announces the dump with three handshake trace messages every second until
// the PC's first "okokok", and answers the PC's texts and raw commands from its memory
// image as protocol-2 messages, until it boots again.
//
// Two threads, "SimDevRx<n>" and "SimDevTx<n>", run from Start to Stop. The sending thread
// writes the stream and the answers; in the dump mode the receiving thread writes its answers
// itself when the sending thread is not writing.
class CSimDevice {
public:
    using Clock = std::chrono::steady_clock;

    struct Faults {
        uint64_t corruptEvery = 0;  // every n-th stream message: one byte damaged
        uint64_t truncateEvery = 0; // every n-th: cut short after half its data
        uint64_t noiseEvery = 0;    // every n-th: line noise before it
        uint64_t stallEvery = 0;    // after every n-th: quiet for stallMs
        int stallMs = 0;
    };
    struct DumpOptions {
        bool usb = false; // announces the USB handshake signal instead of the serial one
        // The memory image; with more than three regions the PC writes the large file layout.
        std::vector<DumpRegion> regions = {{0x80000000u, 0x3000}, {0x80004000u, 0x800}};
        CDumpResponder::Faults faults;
        int leaveOnBlock = -1; // the device leaves the link when this block is asked for
        // Each block request's times go to this file when the device stops (benchmarks).
        std::string timesFile;
    };
    struct Options {
        int index = 0;
        bool textPort = false;
        double rate = 100;       // stream messages a second; 0: as fast as the link takes them
        uint64_t count = 0;      // stream messages to send; 0: no end
        std::string mix = CTraceGenerator::kDefaultMix;
        uint32_t seed = 1;
        double audioToneHz = 0;  // audio sample messages carrying this tone join the mix; 0: none
        std::string replay;      // a stored log to play instead of the made-up stream
        bool fast = false;       // replay as fast as the link takes it, not at the log's pace
        int replayDevice = -1;   // replay only this device's messages; -1: all
        uint32_t version = 0;    // the software version reported; 0: the database's
        int atDelayMs = 0;       // AT replies wait this long, as a slow device's do
        // An AT port's audio image: this file, which a write replaces; empty: the program
        // folder's config/AudioDefault.nvm, kept in memory only.
        std::string audioImage;
        CAudioImagePort::Fault audioFault = CAudioImagePort::Fault::none;
        std::string atLog;       // an AT port appends every command line it takes here
        Faults faults;
        DumpOptions dump;        // the memory image is drawn from the seed
    };
    struct Stats {
        uint64_t streamSent = 0;     // stream messages sent (damaged ones included)
        uint64_t corrupted = 0;      // of those: damaged
        uint64_t truncated = 0;      // cut short
        uint64_t noise = 0;          // noise bursts sent
        uint64_t stalls = 0;
        uint64_t atCommands = 0;     // command lines answered
        uint64_t rawCommands = 0;    // raw command messages received
        uint64_t badHostFrames = 0;  // damaged frames from the PC
        uint64_t bytesWritten = 0;
        uint64_t crashes = 0;        // times the device entered its dump mode
        uint64_t dumpBlocks = 0;     // block reads the dump mode took
        bool dumpFinished = false;   // the PC sent the finish command of the last dump
    };

    CSimDevice(Options options, std::shared_ptr<const CSimCatalog> catalog);
    ~CSimDevice();
    CSimDevice(const CSimDevice&) = delete;
    CSimDevice& operator=(const CSimDevice&) = delete;

    // Runs the device on the descriptor, which it takes over (closed by Stop). False with
    // the reason when the stream cannot be made (mix, replay file).
    bool Start(int fd, std::string& error);
    void Stop();

    // The device (re)starts: it announces itself and its ready message and begins its stream.
    void Boot();
    // The device leaves the link (restart, power off): it says so and goes quiet.
    void Leave();
    // Sends nothing, not even answers, for a while.
    void Stall(std::chrono::milliseconds time);
    // The device stops in its RAM dump mode (an AT port ignores it).
    void Crash();
    bool Dumping() const;
    // Damages, cuts short or precedes with noise the next n stream messages.
    void CorruptNext(uint64_t n);
    void TruncateNext(uint64_t n);
    void NoiseNext(uint64_t n);

    Stats GetStats() const;
    bool HostConnected() const { return m_hostConnected.load(); }
    bool Streaming() const;
    // The stream has sent its count, or its replayed log has ended.
    bool StreamDone() const { return m_done.load(); }
    const Options& GetOptions() const { return m_options; }

private:
    void RxLoop();
    void TxLoop();
    void OnHostFrame(const CLinkFrame& frame);
    void OnCommandText(const std::string& text);
    // An AT port's bytes: to the line splitter, or to the audio data line while one comes.
    void FeedText(const uint8_t* bytes, size_t count);
    void QueueAnswer(const CAtResponder::Answer& answer, bool command);
    // The dump mode's answers to a command; false when the device is not in it.
    bool OnDumpCommand(const std::string& bytes, bool text);
    void AnnounceDumpLocked(Clock::time_point now);
    void QueueLocked(const std::string& bytes);
    void QueueMessageLocked(const SimMessage& message);
    bool StreamDueLocked(Clock::time_point now);
    void AppendStreamLocked(std::string& out, Clock::time_point now);
    void AppendStreamMessageLocked(std::string& out, const SimMessage& message);
    bool FetchLocked();
    uint32_t DeviceTime() const;
    // The pending answers, taken in order.
    std::string TakePendingLocked();
    // The sending thread: what is pending and the stream that is due; false when a write failed.
    bool WriteDue();
    // The receiving thread: writes the pending answers at once unless the sending thread is
    // writing or the device stalls; false when it left them to the sending thread.
    bool WritePendingNow();
    // Only under m_writeMutex. A write that finds no room waits for it in poll.
    bool WriteAll(const std::string& bytes);
    void Wake();
    void WriteBlockTimes() const;

    Options m_options;
    std::shared_ptr<const CSimCatalog> m_catalog;
    CTraceGenerator m_generator;
    CAtResponder m_responder;
    std::unique_ptr<CLogReplay> m_replay;
    std::unique_ptr<CFrameDecoder> m_decoder;
    std::unique_ptr<CTextLineSplitter> m_lines;
    std::mt19937 m_noise;
    Clock::time_point m_epoch;

    int m_fd = -1;
    int m_wakeFd = -1;
    std::thread m_rx;
    std::thread m_tx;

    std::mutex m_writeMutex;    // the descriptor's writes; taken before m_mutex
    mutable std::mutex m_mutex; // everything below
    std::condition_variable m_cond;
    bool m_stop = false;
    std::deque<std::string> m_pending; // encoded answers, in order
    bool m_streaming = false;
    bool m_logOn = true; // AT+MVPCFG=logCtrl,0 turns the stream off
    std::optional<SimMessage> m_held;
    std::chrono::nanoseconds m_heldGap{0};
    Clock::time_point m_lastDue;
    Clock::time_point m_stallUntil;
    uint64_t m_corruptNext = 0;
    uint64_t m_truncateNext = 0;
    uint64_t m_noiseNext = 0;
    std::unique_ptr<CDumpResponder> m_dump; // set while in the dump mode
    bool m_announcing = false;              // no "okokok" from the PC yet since the crash
    Clock::time_point m_announceDue;
    bool m_leftDump = false;                // left the link during the dump
    Stats m_stats;
    // The receiving thread's: when its last read returned, and per block request answered
    // the read, the answer's write begun and ended.
    Clock::time_point m_lastRead;
    std::vector<std::array<Clock::time_point, 3>> m_blockTimes;

    std::atomic<bool> m_hostConnected{false};
    std::atomic<bool> m_done{false};
};
