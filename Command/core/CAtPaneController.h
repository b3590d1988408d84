#pragma once
#include "core/CMessageTransfer.h"
#include "core/CTaskThread.h"
#include "core/ImcListener.h"
#include "trace/road/CCommProfile.h"
#include "trace/road/CDeviceLinkCalls.h"
#include "trace/road/CLiveMessageQueue.h"
#include "trace/road/COmnitraceMessageLooper.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class CCommandChannels;
class CMessageLoop;
class CXMLAdapter;
class CZIRKMessage;
class INotifier;
class IWorkerEventSink;
struct SYSTEMTIME;

// The AT command pane's logic: the serial port of device slot 2, opened and closed through
// the process's device observer and the device-link library, commands sent through the
// slot's command channel, and the output lines of what comes back.
//
// The receiver "ATCommand" gets every dispatched message; its consumer keeps only the text
// messages of slot 2 (all the pane shows) in a bounded queue, so a full-rate trace stream on
// the other slots costs nothing here. The thread "CAtCommunicationDlg" turns each kept
// message into an output line "[hh:mm:ss.mmm]<text>" with the PC's local time and its colour
// (commands sent from this PC, source 3, in the command colour), which the window takes in
// batches (TakeOutput). Port work (listing, opening, closing, sending, the stored profile)
// runs on the task thread "AtPaneTasks"; each step's result goes to the window through the
// attached poster. IMC 6024 and 6069 are raised to the window as WM_USER+900 and +901; the
// change and the size wait here until the window's handler asks for them.
//
// Threading: construct, Attach, Detach, the On* steps, TakeOutput and destruction on the
// user-interface thread; the done callbacks run where the poster puts them. The destructor
// stops and joins both threads and unregisters the receiver and the IMC endpoint.
class CAtPaneController final : public ImcListener {
public:
    static constexpr int kDevice = 2;
    // Text messages of slot 2 waiting for the line maker; beyond them new ones are dropped.
    static constexpr size_t kQueueBound = 4096;
    // Lines waiting for the window; beyond them the oldest go.
    static constexpr size_t kOutputBound = 10000;
    static constexpr std::array<int, 9> kBaudRates = {4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
    static constexpr int kDefaultBaudIndex = 5;
    static constexpr int kDefaultFontSize = 16;
    // Colours as 0x00BBGGRR.
    static constexpr uint32_t kCommandColor = 0xFFCC99;     // RGB(153, 204, 255)
    static constexpr uint32_t kReplyColor = 0xD2D2D2;       // RGB(210, 210, 210)
    static constexpr uint32_t kOutputBackground = 0x695547; // RGB(71, 85, 105)
    static constexpr const char* kOpenFailed = "Open COM failed!";

    struct Line {
        std::string text; // UTF-8; the device's own line ends kept
        uint32_t color = kReplyColor;
        bool operator==(const Line&) const = default;
    };
    // The port as the pane shows it after a step.
    struct PortState {
        std::vector<std::string> ports; // "(COM<n>) - <name>"; empty when not listed again
        bool opened = false;
        int comNumber = 0; // of the stored or opened profile
        int baudRate = 0;
    };
    struct Services {
        CCommandChannels& channels;
        CMessageLoop& hub;
        CXMLAdapter& config;
        INotifier& notifier;
    };
    using Poster = CTaskThread::Poster;
    using StateDone = std::function<void(const PortState&)>;
    using PortsDone = std::function<void(const std::vector<std::string>&)>;

    // Registers the receiver and the IMC endpoint and starts the line maker; the font size
    // is read from "Common\UIFontSize".
    explicit CAtPaneController(const Services& services);
    ~CAtPaneController();
    CAtPaneController(const CAtPaneController&) = delete;
    CAtPaneController& operator=(const CAtPaneController&) = delete;

    // The window that shows the pane: its sink for WM_USER+900/901 and the poster of the
    // done steps. Detach before the window goes; what is posted after it is dropped.
    void Attach(IWorkerEventSink* sink, Poster poster);
    void Detach();

    // Lists the ports and, when slot 2's stored profile is an enabled AT link, opens it again
    // (silently left closed when that fails).
    void Start(StateDone done);
    // Lists the ports again.
    void RefreshPorts(PortsDone done);
    // Opens the port of the boxes' texts and stores the profile; a failure raises kOpenFailed.
    // Nothing when the port is open.
    void OnOpen(std::string portText, std::string baudText, StateDone done);
    // Closes the port and marks the stored profile disabled; nothing when it is closed.
    void OnClose(StateDone done);
    // Sends the trimmed text with CR LF on slot 2's channel; an empty text sends nothing.
    void OnSend(std::string text);
    // WM_USER+900's work: takes the oldest waiting change; when it says the pane's device
    // left the connected state while the port is open, closes it (done follows) and says so.
    bool OnDeviceChanged(StateDone done);
    // WM_USER+901's work: takes the waiting size through SetFontSize and gives the result.
    int OnFontSize();
    // Keeps the size (FontSizeFor) and gives it.
    int SetFontSize(int size);
    int FontSize() const { return m_fontSize.load(); }

    // The lines made since the last call, oldest first.
    std::vector<Line> TakeOutput();
    bool IsOpened() const { return m_opened.load(); }
    // Messages waiting for the line maker; messages dropped because it was full.
    size_t QueuedCount() const { return m_queue.Count(); }
    uint64_t DroppedCount() const { return m_queue.Dropped(); }
    // Messages the receiver's consumer kept for the line maker (slot 2's text).
    uint64_t KeptCount() const { return m_kept.load(); }
    // Waits until no port step is queued or running; false after the time.
    bool WaitIdle(std::chrono::milliseconds timeout) const { return m_tasks.WaitIdle(timeout); }

    long OnMsgReceived(CMessage* message) override;

    // The rules, for the tables.
    // The number after a leading "(COM"; else 0.
    static int ComNumberOf(const std::string& portText);
    // The port's name: after the closing parenthesis, or from two characters after a hyphen
    // that lies at most 11 characters beyond it; the whole text without a parenthesis; trimmed.
    static std::string ComNameOf(const std::string& portText);
    // The leading number of the text, as atoi reads it; 0 for none.
    static int BaudOf(const std::string& baudText);
    // The boxes' texts into the profile (COM number, COM name, baud rate), logged.
    static void GetSerialSetting(const std::string& portText, const std::string& baudText, CCommProfile& profile);
    // 10 to 30 as they are, anything else 16.
    static int FontSizeFor(int size);
    // Whether a message is one the pane shows: slot 2, text protocol.
    static bool IsShown(const CZIRKMessage& message);
    // The output line of a shown message at a time; invalid UTF-8 becomes U+FFFD.
    static Line LineOf(const CZIRKMessage& message, const SYSTEMTIME& time);

private:
    struct DeviceChange {
        int device = 0;
        int status = 0;
    };

    static void Consume(void* user, std::shared_ptr<CZIRKMessage> message);
    static unsigned ReaderProc(void* self);
    void Run();
    void HandleMessage(const CZIRKMessage& message);
    void AppendLine(Line line);
    void Post(CTaskThread::Finish finish);

    // On the task thread.
    std::vector<std::string> ReadPorts();
    PortState StateNow(std::vector<std::string> ports) const;
    bool OpenProfile();
    void CloseProfile();

    CCommandChannels& m_channels;
    CMessageLoop& m_hub;
    CXMLAdapter& m_config;
    INotifier& m_notifier;
    CDeviceLinkCalls m_link;
    CCommProfile m_profile; // the task thread's
    std::atomic<bool> m_opened{false};
    std::atomic<int> m_fontSize{kDefaultFontSize};

    CLiveMessageQueue m_queue{kQueueBound};
    std::atomic<uint64_t> m_kept{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_outputMutex;
    std::deque<Line> m_output;
    uint64_t m_outputDropped = 0; // under m_outputMutex

    std::mutex m_attachMutex;
    IWorkerEventSink* m_sink = nullptr; // under m_attachMutex
    Poster m_poster;                    // under m_attachMutex
    std::deque<DeviceChange> m_changes; // under m_attachMutex
    std::atomic<int> m_pendingFontSize{kDefaultFontSize};

    CMessageTransfer m_transfer;
    COmnitraceMessageLooper m_receiver;
    std::thread m_reader;
    // Last: its destructor waits for the running step, which uses the members above.
    CTaskThread m_tasks;
};
