/*
 * Runs the port and command work of the pane away from its dialog. Tasks on m_tasks open, close,
 * list and send, and hand a finishing callback to the poster the dialog attached. Device messages
 * take another path: Consume filters them into a queue, a reader thread turns them into coloured
 * lines, and TakeOutput collects those. One mutex guards the link to the dialog and a second the
 * output lines; the profile has no lock, because after construction only task bodies touch it.
 */
#include "CAtPaneController.h"

#include "IAtCommunicationDlgMessages.h"
#include "core/CLog.h"
#include "core/CMessageLoop.h"
#include "core/CThread.h"
#include "core/CXMLAdapter.h"
#include "core/INotifier.h"
#include "core/IWorkerEventSink.h"
#include "core/ImcMessageIds.h"
#include "core/ImcMessages.h"
#include "platform/CTextCodec.h"
#include "platform/PlatformTypes.h"
#include "trace/command/CCommandChannel.h"
#include "trace/command/CCommandChannels.h"
#include "trace/message/CZIRKMessage.h"
#include "trace/road/CDeviceObserver.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

// Ports asked for at first; a longer list is asked for again with room for all.
constexpr int kFirstPortCapacity = 16;
// How long the line maker waits for a message before it looks at the stop flag again.
constexpr std::chrono::milliseconds kReaderWait{50};

// Strips white space at both ends; text of nothing but blanks becomes empty. The cast is needed
// because isspace is undefined for negative char values, which UTF-8 bytes can be.
std::string Trimmed(std::string_view text)
{
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// Valid text passes unchanged. Anything else goes through UTF-16 and back, so the pane is given
// re-encoded text and not the raw bytes.
std::string ValidUtf8(std::string_view text)
{
    if (CTextCodec::IsValidUtf8(text))
        return std::string(text);
    return CTextCodec::Utf16ToUtf8(CTextCodec::Utf8ToUtf16(text));
}

} // namespace

// The reader thread starts before the receiver is registered, so messages have a consumer from the
// first one on. Registration with the hub comes last, when the members its callback uses are set
// up.
CAtPaneController::CAtPaneController(const Services& services)
    : m_channels(services.channels),
      m_hub(services.hub),
      m_config(services.config),
      m_notifier(services.notifier),
      m_link(services.channels.Observer()),
      m_tasks("AtPaneTasks", [this](CTaskThread::Finish finish) { Post(std::move(finish)); })
{
    m_profile.device = kDevice;
    m_fontSize = FontSizeFor(m_config.GetInt("Common\\UIFontSize", kDefaultFontSize));
    m_reader = BeginThread(&CAtPaneController::ReaderProc, this, "CAtCommunicationDlg");

    m_receiver.SetName("ATCommand");
    m_receiver.SetCallback(&CAtPaneController::Consume, this);
    m_receiver.Register(true, m_channels.Dispatcher());

    m_transfer.Listen(IMC_DEVICE_CHANGED);
    m_transfer.Listen(IMC_SET_DISP_FONT_SIZE);
    m_transfer.Register(this, m_hub);
}

// The sources are unregistered first, so nothing new arrives. Then the stop flag is set before the
// wake-up, so that the reader, once woken, finds it set and ends without sitting out its wait.
CAtPaneController::~CAtPaneController()
{
    m_transfer.Unregister(m_hub);
    m_receiver.Unregister();
    m_stop = true;
    m_queue.Wake();
    if (m_reader.joinable())
        m_reader.join();
    Detach();
}

// Sink and poster are set together under the lock, so another thread sees both or neither.
void CAtPaneController::Attach(IWorkerEventSink* sink, Poster poster)
{
    std::lock_guard lock(m_attachMutex);
    m_sink = sink;
    m_poster = std::move(poster);
}

// Waits for a post in progress, since posts are made under the same lock. Changes not yet fetched
// are dropped, because their notices went to the old sink.
void CAtPaneController::Detach()
{
    std::lock_guard lock(m_attachMutex);
    m_sink = nullptr;
    m_poster = nullptr;
    m_changes.clear();
}

// Without a poster the result is dropped, so a task that ends after Detach never calls back into a
// dialog that is gone.
void CAtPaneController::Post(CTaskThread::Finish finish)
{
    std::lock_guard lock(m_attachMutex);
    if (m_poster)
        m_poster(std::move(finish));
}

// Loads the saved profile, lists the ports and opens the device at once if the profile is an
// enabled AT one. The callback gets the state whether or not the port was opened.
void CAtPaneController::Start(StateDone done)
{
    m_tasks.Run([this, done = std::move(done)]() -> CTaskThread::Finish {
        m_profile.LoadProfile(kDevice, m_config);
        // Set again because LoadProfile fills the same record.
        m_profile.device = kDevice;
        std::vector<std::string> ports = ReadPorts();
        if (m_profile.protocolType == CCommProfile::PROTOCOL_AT && m_profile.IsEnabled() && OpenProfile())
            ZLOG_INFO("Open Com%d with bdr %d ok.", m_profile.comNumber, m_profile.baudRate);
        return [done, state = StateNow(std::move(ports))] { done(state); };
    });
}

void CAtPaneController::RefreshPorts(PortsDone done)
{
    m_tasks.Run([this, done = std::move(done)]() -> CTaskThread::Finish {
        return [done, ports = ReadPorts()] { done(ports); };
    });
}

// When the port is already open the texts are ignored and only the current state is reported.
void CAtPaneController::OnOpen(std::string portText, std::string baudText, StateDone done)
{
    m_tasks.Run([this, portText = std::move(portText), baudText = std::move(baudText),
                 done = std::move(done)]() -> CTaskThread::Finish {
        if (!m_opened) {
            GetSerialSetting(portText, baudText, m_profile);
            m_profile.device = kDevice;
            m_profile.protocolType = CCommProfile::PROTOCOL_AT;
            // The driver's name only fills the record; a library without the call cannot open it.
            const bool updated = m_link.UpdateCurrDrvName(m_profile) >= 0;
            // Saved before the attempt, so the chosen settings are kept even when the port can't
            // be opened. The enabled flag is set only after success.
            CCommProfile::SaveProfiles(m_profile, m_config);
            if (updated && OpenProfile()) {
                m_profile.SetEnabled(1, m_config);
            } else {
                ZLOG_WARNING("cannot open %s (COM%d) at %d", m_profile.GetComName().c_str(), m_profile.comNumber,
                             m_profile.baudRate);
                m_notifier.ShowMessage(kOpenFailed, "ZIRK", INotifier::Warning);
            }
        }
        return [done, state = StateNow({})] { done(state); };
    });
}

void CAtPaneController::OnClose(StateDone done)
{
    m_tasks.Run([this, done = std::move(done)]() -> CTaskThread::Finish {
        // Tested inside the task, because an earlier one may have closed the port since this one
        // was queued.
        if (m_opened)
            CloseProfile();
        return [done, state = StateNow({})] { done(state); };
    });
}

// Blank input sends nothing. The ends are trimmed because the terminator is added by the send
// call.
void CAtPaneController::OnSend(std::string text)
{
    text = Trimmed(text);
    if (text.empty())
        return;
    m_tasks.Run([this, text = std::move(text)]() -> CTaskThread::Finish {
        // The result is not shown: what the device answers is.
        if (CCommandChannel* channel = m_channels.Get(kDevice)) {
            const ZIRK_ERROR result = channel->SendATCommand(text, CCommandChannel::TERMINATOR_CRLF);
            if (result != ZIRK_OK)
                ZLOG_INFO("send on device %d: %d", kDevice, static_cast<int>(result));
        }
        return nullptr;
    });
}

// Takes one queued change for each notice. True means that a close was started and the callback
// will follow; on false the callback is never used.
bool CAtPaneController::OnDeviceChanged(StateDone done)
{
    DeviceChange change;
    {
        std::lock_guard lock(m_attachMutex);
        if (m_changes.empty())
            return false;
        change = m_changes.front();
        m_changes.pop_front();
    }
    // The change has been taken from the queue even when it is of no interest, which keeps notices
    // and entries paired.
    if (change.device != kDevice || change.status == 1 || !m_opened)
        return false;
    ZLOG_INFO("device %d left with status %d: the port is closed", change.device, change.status);
    OnClose(std::move(done));
    return true;
}

int CAtPaneController::OnFontSize()
{
    return SetFontSize(m_pendingFontSize.load());
}

int CAtPaneController::SetFontSize(int size)
{
    m_fontSize = FontSizeFor(size);
    return m_fontSize;
}

// Moves all waiting lines out, leaving the store empty. Dropped lines are reported here, once for
// each batch, and the count starts again at 0.
std::vector<CAtPaneController::Line> CAtPaneController::TakeOutput()
{
    std::lock_guard lock(m_outputMutex);
    if (m_outputDropped > 0) {
        ZLOG_WARNING("%llu output lines were dropped unshown", static_cast<unsigned long long>(m_outputDropped));
        m_outputDropped = 0;
    }
    std::vector<Line> lines(std::make_move_iterator(m_output.begin()), std::make_move_iterator(m_output.end()));
    m_output.clear();
    return lines;
}

// Messages are ignored while no dialog is attached. The lock is held over storing and posting, so
// Detach can't come between them.
long CAtPaneController::OnMsgReceived(CMessage* message)
{
    std::lock_guard lock(m_attachMutex);
    if (!m_sink)
        return 0;
    switch (message->GetMsgId()) {
    case IMC_DEVICE_CHANGED:
        if (auto* changed = dynamic_cast<CMsgDeviceChanged*>(message)) {
            // Queued before the notice is posted, so the receiver finds it. If posting fails the
            // entry is taken back, or the next notice would read the wrong change.
            m_changes.push_back({changed->m_device, changed->m_status});
            if (!IAtCommunicationDlgMessages::PostDeviceChanged(m_sink))
                m_changes.pop_back();
        }
        break;
    case IMC_SET_DISP_FONT_SIZE:
        if (auto* size = dynamic_cast<CMsgSetDispFontSize*>(message)) {
            // Only the newest size is kept, unlike the device changes: after two quick messages
            // both notices read the second value.
            m_pendingFontSize = size->m_size;
            IAtCommunicationDlgMessages::PostFontSize(m_sink);
        }
        break;
    default:
        break;
    }
    return 0;
}

// The text must start with the bracket: "(COM12) Modem" gives 12, while "COM12" gives 0.
int CAtPaneController::ComNumberOf(const std::string& portText)
{
    if (portText.rfind("(COM", 0) != 0)
        return 0;
    return std::atoi(portText.c_str() + 4);
}

// Finds the device name in a list entry. "(COM3) - USB Serial" has its bracket at 5 and its hyphen
// at 7, so the name starts at 9, past the hyphen and a blank. Without a bracket the whole text is
// the name.
std::string CAtPaneController::ComNameOf(const std::string& portText)
{
    const size_t paren = portText.find(')');
    if (paren == std::string::npos)
        return Trimmed(portText);
    const size_t hyphen = portText.find('-');
    // A hyphen more than 11 places after the bracket belongs to the name itself. In "(COM12) USB
    // Serial Port-A" they are 17 apart, so everything after the bracket is kept.
    if (hyphen == std::string::npos ||
        static_cast<long long>(hyphen) - static_cast<long long>(paren) > 11)
        return Trimmed(std::string_view(portText).substr(paren + 1));
    return hyphen + 2 < portText.size() ? Trimmed(std::string_view(portText).substr(hyphen + 2)) : std::string();
}

// Reads leading digits only: "9600 bps" gives 9600, and text without a number gives 0.
int CAtPaneController::BaudOf(const std::string& baudText)
{
    return std::atoi(baudText.c_str());
}

void CAtPaneController::GetSerialSetting(const std::string& portText, const std::string& baudText,
                                         CCommProfile& profile)
{
    profile.comNumber = ComNumberOf(portText);
    profile.SetComName(ComNameOf(portText));
    profile.baudRate = BaudOf(baudText);
    ZLOG_INFO("COM: Device %d, device name: %s, baudrate:%d", profile.device, profile.GetComName().c_str(),
              profile.baudRate);
}

// Not a clamp: 10 and 30 are accepted, but 9 and 31 both become the default.
int CAtPaneController::FontSizeFor(int size)
{
    return size < 10 || size > 30 ? kDefaultFontSize : size;
}

bool CAtPaneController::IsShown(const CZIRKMessage& message)
{
    return message.GetStoredDevice() == kDevice && message.GetProtocol() == CZIRKMessage::PROTOCOL_TEXT;
}

// Builds a line such as "[09:05:03.007]" followed directly by the text. No line end is added; the
// message brings its own.
CAtPaneController::Line CAtPaneController::LineOf(const CZIRKMessage& message, const SYSTEMTIME& time)
{
    // A null data pointer is paired with length 0, which makes a valid empty view.
    const std::string_view data(reinterpret_cast<const char*>(message.GetRawData()),
                                message.GetRawData() ? message.GetDataLength() : 0);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%02d:%02d:%02d.%03d]", time.wHour, time.wMinute, time.wSecond,
                  time.wMilliseconds);
    const bool command = message.GetSource() == CZIRKMessage::SOURCE_COMMAND;
    return {stamp + ValidUtf8(data), command ? kCommandColor : kReplyColor};
}

// Static, so it can serve as a plain callback; the user pointer carries the controller. It only
// queues the message, leaving the formatting to the reader thread.
void CAtPaneController::Consume(void* user, std::shared_ptr<CZIRKMessage> message)
{
    // Only what the pane shows is kept: the other slots' streams never fill the queue.
    if (!user || !message || !IsShown(*message))
        return;
    auto* self = static_cast<CAtPaneController*>(user);
    self->m_kept.fetch_add(1, std::memory_order_relaxed);
    self->m_queue.Push(std::move(message));
}

unsigned CAtPaneController::ReaderProc(void* self)
{
    static_cast<CAtPaneController*>(self)->Run();
    return 0;
}

// The handlers are inside the loop, so a message that throws costs only itself and the thread
// carries on. The limited wait lets the stop flag be seen even when no messages come.
void CAtPaneController::Run()
{
    while (!m_stop) {
        try {
            if (CLiveMessageQueue::Message message = m_queue.TakeOne(kReaderWait, m_stop))
                HandleMessage(*message);
        } catch (const std::exception& e) {
            ZLOG_WARNING("process std error:%s", e.what());
        } catch (...) {
            ZLOG_WARNING("process error:%d", errno);
        }
    }
}

// The stamp is the time the line is made, not a time taken from the message.
void CAtPaneController::HandleMessage(const CZIRKMessage& message)
{
    if (IsShown(message))
        AppendLine(LineOf(message, GetLocalSystemTime()));
}

// The line is added first and the oldest removed if the bound is passed, so the newest output
// survives when nobody fetches it. The removed lines are counted for TakeOutput to report.
void CAtPaneController::AppendLine(Line line)
{
    std::lock_guard lock(m_outputMutex);
    m_output.push_back(std::move(line));
    if (m_output.size() > kOutputBound) {
        m_output.pop_front();
        ++m_outputDropped;
    }
}

std::vector<std::string> CAtPaneController::ReadPorts()
{
    constexpr size_t kSize = CDeviceLinkCalls::kPortNameSize;
    std::vector<char> names;
    int capacity = kFirstPortCapacity;
    int found = 0;
    // The list may grow between two calls: ask again until it fits.
    for (int round = 0; round < 4; ++round) {
        // Starts with room for 16 names. If the library reports 20, the next round asks again with
        // room for 20.
        names.assign(static_cast<size_t>(capacity) * kSize, '\0');
        found = m_link.GetAllSerialPort(reinterpret_cast<CDeviceLinkCalls::PortName*>(names.data()), capacity);
        if (found <= capacity)
            break;
        capacity = found;
    }
    std::vector<std::string> ports;
    if (found < 0) {
        ZLOG_WARNING("the device-link library lists no serial ports");
        return ports;
    }
    for (int i = 0; i < found && i < capacity; ++i) {
        const char* name = names.data() + static_cast<size_t>(i) * kSize;
        // A name may fill its whole slot without a terminating zero, so the length is limited to
        // the slot.
        const std::string text(name, strnlen(name, kSize));
        if (!text.empty())
            ports.push_back(text);
    }
    return ports;
}

CAtPaneController::PortState CAtPaneController::StateNow(std::vector<std::string> ports) const
{
    return {std::move(ports), m_opened.load(), m_profile.comNumber, m_profile.baudRate};
}

// The settings must be accepted before the device is opened. If either step fails the opened flag
// stays false.
bool CAtPaneController::OpenProfile()
{
    if (m_link.SetCommSettings(m_profile) != 0 || !m_channels.Observer().OpenDevice(kDevice))
        return false;
    m_opened = true;
    return true;
}

// Clears the enabled flag that Start tests, so a port closed here isn't opened by itself next
// time.
void CAtPaneController::CloseProfile()
{
    m_channels.Observer().CloseDevice(kDevice);
    m_profile.SetEnabled(0, m_config);
    m_opened = false;
}
