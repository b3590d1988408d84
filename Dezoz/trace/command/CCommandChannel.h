#pragma once
#include "trace/road/COmnitraceMessageLooper.h"
#include "trace/road/ZIRK_ERROR.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDeviceObserver;
class CMessageDispatcher;
class CZIRKMessage;
class IClock;

// A device's channel for text commands: sends AT commands (or raw command bytes) through the
// device observer and collects the device's text replies until "OK" or "CONNECT" arrives or
// the time is up. Replies come back on the ordinary message road: the channel's receiver
// ("CommandChannel") keeps what the dispatcher pushes in a bounded FIFO that the waiting
// caller reads.
//
// One caller at a time per channel: a second SendATAndWait on the same device would clear
// the FIFO of the first.
class CCommandChannel {
public:
    enum Terminator : unsigned {
        TERMINATOR_NONE = 0,
        TERMINATOR_CR = 1,
        TERMINATOR_CTRL_Z = 2,
        TERMINATOR_CRLF = 3,
    };
    enum InternalCommand : unsigned char {
        INTERNAL_GET_VERSION = 0, // "at^logversion"
    };

    // Above this many waiting messages new ones are dropped.
    static constexpr size_t kFifoBound = 20000;
    // ...and above this many data bytes: large dump replies must not pile up unread.
    static constexpr size_t kFifoByteBound = 64u << 20;
    // The longest command text, in characters.
    static constexpr size_t kMaxCommandChars = 20480;
    static constexpr const char* kVersionCommand = "at^logversion";

    // The process's channel of device 0, 1 or 2; null for any other number.
    static CCommandChannel* Instance(int device);
    // True when the link library reports the device (0 to 2) as connected.
    static int IsAlive(int device);
    // Through the device's channel; ZIRK_NO_CHANNEL without one.
    static ZIRK_ERROR SendATCommand(const std::string& text, unsigned terminator, int device);
    // The text as the trace log shows it: the arguments of commands that carry PINs and
    // passwords are masked.
    static std::string MaskSecrets(const std::string& text);

    // A channel over the given observer and dispatcher, receiving from now on.
    CCommandChannel(int device, CDeviceObserver& observer, CMessageDispatcher& dispatcher, IClock& clock);
    ~CCommandChannel();
    CCommandChannel(const CCommandChannel&) = delete;
    CCommandChannel& operator=(const CCommandChannel&) = delete;

    // Raw bytes with the device's protocol type.
    ZIRK_ERROR SendCommand(unsigned char* data, int length, int = 0);
    // The text (UTF-8) with the terminator appended; 2 for an empty text or one longer than
    // kMaxCommandChars characters.
    ZIRK_ERROR SendATCommand(const std::string& text, unsigned terminator);
    // The text as it is; 9 when the device is not connected.
    ZIRK_ERROR SendATCommandOverString(std::string text);
    // Command 0 sends the version query; any other gives 2.
    ZIRK_ERROR SendInternalCommand(unsigned char command);
    // Drops every message the channel holds.
    void ClearFIFO();
    // Sends the command and collects the reply lines until "OK" or "CONNECT" (0) or the
    // time-out (1; a negative one never ends, 0 ends at once). A failed send is returned as
    // it is, nothing waited for.
    ZIRK_ERROR SendATAndWait(const std::string& command, std::vector<std::string>& replies, int timeoutMs,
                             unsigned terminator);
    ZIRK_ERROR WaitForAtMessage(std::vector<std::string>& replies, int timeoutMs);

    // The receiver's callback: the user data is the channel.
    static void SyncMessage(void* userData, std::shared_ptr<CZIRKMessage> message);
    void SyncMessage(std::shared_ptr<CZIRKMessage> message);

    int GetDevice() const { return m_device; }
    bool IsConnected() const;
    size_t GetFIFOCount() const;
    CDeviceObserver& Observer() const { return m_observer; }
    COmnitraceMessageLooper& Receiver() { return m_receiver; }

private:
    // The reply line a message holds; false for a message that is no reply of this device.
    bool ReplyLine(const CZIRKMessage& message, std::string& line) const;

    const int m_device;
    CDeviceObserver& m_observer;
    IClock& m_clock;
    COmnitraceMessageLooper m_receiver;
    mutable std::mutex m_fifoMutex;
    std::condition_variable m_fifoCond;
    std::deque<std::shared_ptr<CZIRKMessage>> m_fifo;
    size_t m_fifoBytes = 0; // data bytes of the messages in m_fifo
};
