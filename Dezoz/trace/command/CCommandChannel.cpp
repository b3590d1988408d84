/*
 * Sends text commands to a device and gathers the lines it answers. SendATAndWait ties the steps
 * together: it empties the FIFO, starts the receiver, sends through the observer and then reads
 * replies in WaitForAtMessage. Incoming messages take another path: the receiver calls
 * SyncMessage, which appends to m_fifo and wakes the waiter. m_fifo and m_fifoBytes are shared
 * between the two sides and are touched only under m_fifoMutex.
 */
#include "CCommandChannel.h"

#include "CCommandChannels.h"
#include "core/CLog.h"
#include "platform/IClock.h"
#include "trace/message/CZIRKMessage.h"
#include "trace/road/CDeviceObserver.h"
#include "trace/road/CMessageDispatcher.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace {

// Set commands whose arguments are PINs, PUKs, passwords, or SIM commands that may carry them.
constexpr std::array<std::string_view, 7> kSecretCommands = {"+CPIN", "+CPIN2", "^CPIN", "+CLCK",
                                                             "+CPWD", "+CSIM",  "+CGAUTH"};

// The length does not change, so a position in the result is the same position in the input;
// MaskSecrets relies on this. The cast is needed because toupper is undefined for negative char
// values.
std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Characters of UTF-8 text (bytes that do not continue a sequence).
size_t CharacterCount(const std::string& text)
{
    size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80;
    return count;
}

bool IsCommandBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The line with every CR LF pair removed and blanks trimmed at both ends.
std::string CleanLine(std::string text)
{
    // The search starts again from the front after each removal, so a pair that forms by joining
    // goes too. Text on both sides of an inner pair is joined: "A\r\nB" becomes "AB".
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;)
        text.erase(at, 2);
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsCommandBlank(text[begin]))
        ++begin;
    while (end > begin && IsCommandBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool EndsReply(const std::string& line)
{
    // The whole line must match, in either case. Other results, such as "ERROR", are collected as
    // ordinary lines and the wait goes on.
    const std::string upper = Upper(line);
    return upper == "OK" || upper == "CONNECT";
}

} // namespace

// ---- the process's channels ----

CCommandChannel* CCommandChannel::Instance(int device)
{
    // As unsigned, a negative number becomes a very large one, so this one comparison refuses both
    // ends of the range.
    if (static_cast<unsigned>(device) >= static_cast<unsigned>(CCommandChannels::kDevices))
        return nullptr;
    return CCommandChannels::Process().Get(device);
}

int CCommandChannel::IsAlive(int device)
{
    if (static_cast<unsigned>(device) > 2)
        return false;
    return CDeviceObserver::Instance()->GetDeviceCS(device) == 1;
}

ZIRK_ERROR CCommandChannel::SendATCommand(const std::string& text, unsigned terminator, int device)
{
    CCommandChannel* channel = Instance(device);
    return channel ? channel->SendATCommand(text, terminator) : ZIRK_NO_CHANNEL;
}

std::string CCommandChannel::MaskSecrets(const std::string& text)
{
    // Marks the argument characters of each listed command, wherever it stands in the text. A name
    // counts only when '=' follows, with blanks allowed between, so "+CPIN" does not match inside
    // "+CPIN2" and the query "AT+CPIN?" stays readable. For example, AT+CPIN="1234";+CSQ is shown
    // as AT+CPIN=***;+CSQ.
    const std::string upper = Upper(text);
    std::vector<bool> hidden(text.size(), false);
    for (std::string_view name : kSecretCommands) {
        for (size_t at = upper.find(name); at != std::string::npos; at = upper.find(name, at + 1)) {
            size_t p = at + name.size();
            while (p < upper.size() && (upper[p] == ' ' || upper[p] == '\t'))
                ++p;
            if (p >= upper.size() || upper[p] != '=')
                continue;
            // The arguments reach the next command (';' outside quotes) or the line's end.
            bool quoted = false;
            for (++p; p < upper.size(); ++p) {
                const char c = upper[p];
                if (c == '"')
                    quoted = !quoted;
                else if ((c == ';' && !quoted) || c == '\r' || c == '\n' || c == '\x1A')
                    break;
                hidden[p] = true;
            }
        }
    }
    std::string shown;
    // A run of hidden characters becomes a single "***", so the log does not give away its length.
    for (size_t i = 0; i < text.size(); ++i) {
        if (!hidden[i])
            shown += text[i];
        else if (i == 0 || !hidden[i - 1])
            shown += "***";
    }
    return shown;
}

// ---- one channel ----

CCommandChannel::CCommandChannel(int device, CDeviceObserver& observer, CMessageDispatcher& dispatcher, IClock& clock)
    : m_device(device), m_observer(observer), m_clock(clock)
{
    m_receiver.SetName("CommandChannel");
    m_receiver.SetCallback(&CCommandChannel::SyncMessage, this);
    // Comes last, since messages can reach SyncMessage from here on and the callback must already
    // be set.
    m_receiver.Register(true, dispatcher);
}

CCommandChannel::~CCommandChannel()
{
    // The receiver is declared before the FIFO and its mutex and is therefore destroyed after
    // them, so it must be unregistered here while they still exist.
    m_receiver.Unregister();
    ClearFIFO();
}

bool CCommandChannel::IsConnected() const
{
    return static_cast<unsigned>(m_device) <= 2 && m_observer.GetDeviceCS(m_device) == 1;
}

ZIRK_ERROR CCommandChannel::SendCommand(unsigned char* data, int length, int)
{
    return m_observer.SendCommand(m_device, m_observer.GetDevicePt(m_device), data, length);
}

ZIRK_ERROR CCommandChannel::SendATCommand(const std::string& text, unsigned terminator)
{
    // Logged before the checks, so a refused command appears in the log too.
    ZLOG_INFO(" ATCMD: %s", MaskSecrets(text).c_str());
    const size_t characters = CharacterCount(text);
    if (characters == 0 || characters > kMaxCommandChars)
        return ZIRK_BAD_ARGUMENT;
    std::string command = text;
    switch (terminator) {
    case TERMINATOR_CR:
        command += '\r';
        break;
    case TERMINATOR_CTRL_Z:
        command += '\x1A';
        break;
    case TERMINATOR_CRLF:
        command += "\r\n";
        break;
    default:
        break;
    }
    return SendATCommandOverString(std::move(command));
}

ZIRK_ERROR CCommandChannel::SendATCommandOverString(std::string text)
{
    if (!IsConnected())
        return ZIRK_NOT_CONNECTED;
    return m_observer.SendCommand(m_device, CZIRKMessage::PROTOCOL_TEXT, reinterpret_cast<unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
}

ZIRK_ERROR CCommandChannel::SendInternalCommand(unsigned char command)
{
    if (command != INTERNAL_GET_VERSION)
        return ZIRK_BAD_ARGUMENT;
    ZLOG_INFO(" ATCMD: %s", kVersionCommand);
    // The caller retries on a failure, so it must learn of it.
    return SendATCommandOverString(std::string(kVersionCommand) + "\r\n");
}

void CCommandChannel::SyncMessage(void* userData, std::shared_ptr<CZIRKMessage> message)
{
    if (userData)
        static_cast<CCommandChannel*>(userData)->SyncMessage(std::move(message));
}

void CCommandChannel::SyncMessage(std::shared_ptr<CZIRKMessage> message)
{
    if (!message)
        return;
    {
        std::lock_guard lock(m_fifoMutex);
        // Read before the message is moved away. WaitForAtMessage subtracts the same
        // GetDataLength, which keeps m_fifoBytes equal to the sum over the queue.
        const size_t bytes = message->GetDataLength();
        if (m_fifo.size() > kFifoBound || m_fifoBytes + bytes > kFifoByteBound)
            return; // full: the newest goes
        m_fifoBytes += bytes;
        m_fifo.push_back(std::move(message));
    }
    m_fifoCond.notify_all();
}

void CCommandChannel::ClearFIFO()
{
    // What the receiver took in before now and has not handed on yet is as stale.
    m_receiver.RemoveAll();
    // Declared before the lock and so destroyed after it: the old messages are released without
    // holding up SyncMessage.
    std::deque<std::shared_ptr<CZIRKMessage>> dropped;
    std::lock_guard lock(m_fifoMutex);
    dropped.swap(m_fifo);
    m_fifoBytes = 0;
}

size_t CCommandChannel::GetFIFOCount() const
{
    std::lock_guard lock(m_fifoMutex);
    return m_fifo.size();
}

ZIRK_ERROR CCommandChannel::SendATAndWait(const std::string& command, std::vector<std::string>& replies,
                                          int timeoutMs, unsigned terminator)
{
    // Clearing must come before the send, or an old "OK" could end this wait. The receiver is also
    // started before the send, so that a quick reply finds it running.
    ClearFIFO();
    m_receiver.StartReceiver();
    const ZIRK_ERROR sent = SendATCommand(command, terminator);
    // On this path replies is left as the caller passed it, because only WaitForAtMessage clears
    // it.
    if (sent != ZIRK_OK) {
        ZLOG_WARNING("Send AT Command %s failed! retcode : %d", MaskSecrets(command).c_str(), static_cast<int>(sent));
        m_receiver.StopReceiver();
        return sent;
    }
    const ZIRK_ERROR result = WaitForAtMessage(replies, timeoutMs);
    m_receiver.StopReceiver();
    return result;
}

bool CCommandChannel::ReplyLine(const CZIRKMessage& message, std::string& line) const
{
    // The receiver is registered without naming a device, so messages of other devices are sorted
    // out here, as are those whose source is a command.
    if (message.GetDevice() != m_device || message.IsEmpty() || message.GetSource() == CZIRKMessage::SOURCE_COMMAND)
        return false;
    const uint8_t* data = message.GetData(0);
    const uint16_t length = message.GetDataLen();
    if (!data || length == 0)
        return false;
    // The text ends at its first zero byte.
    const void* zero = std::memchr(data, 0, length);
    const size_t n = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) : length;
    line = CleanLine(std::string(reinterpret_cast<const char*>(data), n));
    return true;
}

ZIRK_ERROR CCommandChannel::WaitForAtMessage(std::vector<std::string>& replies, int timeoutMs)
{
    ZIRK_ERROR result = ZIRK_TIMEOUT;
    const uint64_t start = m_clock.NowMs();
    // Widened with its sign: a negative time-out is beyond any elapsed time.
    const auto limit = static_cast<uint64_t>(static_cast<int64_t>(timeoutMs));
    uint64_t elapsed = 0;
    replies.clear();
    while (elapsed < limit) {
        try {
            elapsed = m_clock.NowMs() - start;
            std::shared_ptr<CZIRKMessage> message;
            {
                std::unique_lock lock(m_fifoMutex);
                if (m_fifo.empty()) {
                    // The subtraction is unsigned: with a limit of 500 and 510 elapsed it would
                    // wrap to an enormous wait. A wait that ends early does no harm, since the
                    // loop looks at the FIFO and the clock again.
                    if (elapsed < limit)
                        m_clock.Wait(m_fifoCond, lock, limit - elapsed);
                    continue;
                }
                // One message is taken per round and parsed after the lock is released. It cannot
                // be null, because SyncMessage refuses null messages.
                message = std::move(m_fifo.front());
                m_fifo.pop_front();
                m_fifoBytes -= message->GetDataLength();
            }
            std::string line;
            if (!ReplyLine(*message, line))
                continue;
            // The closing line itself is not added to replies. On a time-out, the lines gathered
            // so far stay there.
            if (EndsReply(line)) {
                result = ZIRK_OK;
                break;
            }
            if (!line.empty())
                replies.push_back(std::move(line));
        } catch (...) {
            // An exception ends the wait, and the caller gets ZIRK_TIMEOUT as if the time had run
            // out.
            ZLOG_WARNING("WaitATMessage error:%d", errno);
            break;
        }
    }
    return result;
}
