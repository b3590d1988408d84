/*
 * Runs one device's connection: opens a serial or simulated port, reads it on a thread of its own
 * and writes to it from the callers' threads. Received bytes go into the raw dump, if there is
 * one, then through the line splitter or the frame decoder, whose callbacks hand messages to the
 * manager; control frames change the status or confirm a speed instead. Enable must succeed before
 * a send gets through, and Disable says goodbye, stops the thread and closes the port, in that
 * order. The enable lock is taken outside the send and dump locks, and the settings lock may be
 * taken inside the send lock.
 */
#include "CDeviceLink.h"

#include "CCommManager.h"
#include "CLinkFrame.h"
#include "CRecvDumpWriter.h"
#include "CSerialPorts.h"
#include "CSerialTransport.h"
#include "CSimTransport.h"
#include "CommunicationsApi.h"
#include "core/CLog.h"
#include "platform/CAppPaths.h"
#include "platform/CSystemTime.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
// Also the grain of the quiet checks, which run when a poll times out: a line that ends after 100
// ms of quiet is noticed up to about 50 ms later.
constexpr int kPollMs = 50;
// An AT port that goes quiet this long ends the line it was sending (a prompt has no line end).
constexpr auto kLineQuiet = std::chrono::milliseconds(100);
constexpr size_t kReadSize = 64 * 1024;

} // namespace

CDeviceLink::CDeviceLink(int device, CCommManager& manager)
    : CThread("CommLink" + std::to_string(device)),
      m_device(device),
      m_manager(manager),
      m_decoder([this](const CLinkFrame& f) { OnFrame(f); }),
      m_lines([this](const std::string& line) { OnLine(line); })
{
    m_settings.device = device;
    // Non-blocking, because Process empties it by reading until a read fails.
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

CDeviceLink::~CDeviceLink()
{
    // Disable returns early when the device is not enabled, so the thread is stopped once more on
    // its own. It has to be over before the wake descriptor is closed, since it polls that
    // descriptor.
    Disable();
    StopAndWait();
    if (m_wakeFd >= 0)
        close(m_wakeFd);
}

void CDeviceLink::SetSettings(const CCommProfile& profile)
{
    std::lock_guard lock(m_settingsMutex);
    // The slot keeps its own device number and enabled flag whatever the profile says. An open
    // port is not touched: a new port name or speed counts from the next opening.
    const int enabled = m_settings.enabled;
    m_settings = profile;
    m_settings.device = m_device;
    m_settings.enabled = enabled;
}

CCommProfile CDeviceLink::StoredSettings() const
{
    std::lock_guard lock(m_settingsMutex);
    CCommProfile profile = m_settings;
    // An empty driver name does not overwrite in an assignment; copy it as it is.
    profile.SetDriverName(m_settings.GetDriverName());
    return profile;
}

CCommProfile CDeviceLink::GetSettings() const
{
    CCommProfile profile = StoredSettings();
    // The live state replaces the stored flag, and the reserved fields tell whether a port is open
    // and which. While a lost port waits to be reopened, enabled is 1 and reserved is 0.
    profile.enabled = IsEnabled() ? 1 : 0;
    const std::string port = PortName();
    profile.reserved = port.empty() ? 0 : 1;
    profile.SetReservedText(port);
    return profile;
}

bool CDeviceLink::IsTextLink() const
{
    std::lock_guard lock(m_settingsMutex);
    return m_settings.protocolType == CCommProfile::PROTOCOL_AT;
}

bool CDeviceLink::IsOpen() const
{
    std::lock_guard lock(m_sendMutex);
    return m_port && m_port->Descriptor() >= 0;
}

std::string CDeviceLink::PortName() const
{
    std::lock_guard lock(m_sendMutex);
    return m_port && m_port->Descriptor() >= 0 ? m_port->Name() : std::string();
}

CSimDevice* CDeviceLink::SimulatedDevice() const
{
    std::lock_guard lock(m_sendMutex);
    auto* sim = dynamic_cast<CSimTransport*>(m_port.get());
    return sim ? sim->Device() : nullptr;
}

// ---- opening and closing ----

std::unique_ptr<ICommTransport> CDeviceLink::MakeTransport(const CCommProfile& profile, std::string& error) const
{
    // Builds the transport without opening it; a null result comes with the reason in error.
    const std::string port = CSerialPorts::Resolve(profile);
    if (port.empty()) {
        error = "the settings name no port (COM name \"" + profile.GetComName() + "\", COM" +
                std::to_string(profile.comNumber) + ")";
        return nullptr;
    }
    if (port != "SIM")
        return std::make_unique<CSerialTransport>(port, profile.baudRate);
    CSimTransport::Settings sim = m_manager.SimulatorSettings(m_device);
    // Set after the manager's simulator settings, so the slot number and the kind of link come
    // from this device.
    sim.device.index = m_device;
    sim.device.textPort = profile.protocolType == CCommProfile::PROTOCOL_AT;
    return std::make_unique<CSimTransport>(sim);
}

std::string CDeviceLink::SettingsPortText(const CCommProfile& profile)
{
    const std::string path = CSerialPorts::Resolve(profile);
    return "\"" + profile.GetComName() + "\" (COM" + std::to_string(profile.comNumber) +
           (path.empty() ? std::string(")") : ", " + path + ")");
}

// The caller holds m_sendMutex. The new port takes its place in m_port once it is open, so a
// failed try leaves the member as it was. m_textLink is fixed here too: a protocol changed in the
// settings later does not alter how the bytes of the open port are read.
bool CDeviceLink::OpenPortLocked(std::string& error)
{
    const CCommProfile profile = StoredSettings();
    auto port = MakeTransport(profile, error);
    if (!port || !port->Open(error))
        return false;
    m_port = std::move(port);
    m_textLink = profile.protocolType == CCommProfile::PROTOCOL_AT;
    return true;
}

void CDeviceLink::ClosePortLocked()
{
    if (m_port)
        m_port->Close();
    m_port.reset();
}

int CDeviceLink::Enable()
{
    std::lock_guard enableLock(m_enableMutex);
    if (m_enabled)
        return COMM_OK;
    std::string error;
    bool opened;
    {
        // Held for the opening alone: PortName in the log line below takes the same mutex, which
        // is not recursive.
        std::lock_guard lock(m_sendMutex);
        opened = OpenPortLocked(error);
    }
    if (!opened) {
        ZLOG_WARNING("device %d not enabled: the port %s cannot be used: %s", m_device,
                     SettingsPortText(StoredSettings()).c_str(), error.c_str());
        // Tells settings that lead to no port apart from a port that was named but did not open.
        return CSerialPorts::Resolve(StoredSettings()).empty() ? COMM_NO_PORT : COMM_IO_ERROR;
    }
    ZLOG_NOTICE("device %d enabled on %s (%s)", m_device, PortName().c_str(), m_textLink ? "AT" : "trace");

    if (!m_textLink && m_manager.Settings().saveRecvDump) {
        const std::string folder = CAppPaths::DataSubDir("RecvDump");
        std::lock_guard lock(m_dumpMutex);
        m_dump = NewDump(folder, m_manager.NextRecvDumpName(folder));
        m_sampledAhead = 0;
    }
    // The link thread is not running yet, so both parsers can be reset here without a lock.
    // Anything left from the previous session would otherwise run into the new device's first
    // bytes.
    m_decoder.Reset();
    m_lines.Reset();
    // The byte count runs on over sessions; moving the mark up to it starts this session's
    // throughput at 0.
    m_throughputMark = m_bytesReceived.load();
    // Set before the greeting and the thread start, because Send refuses while it is false: a
    // receiver that answers the first message or status at once would get COMM_NOT_OPEN.
    m_enabled = true;
    OnOpened();
    Create();
    m_manager.LinkEnabled();
    return COMM_OK;
}

int CDeviceLink::Disable()
{
    std::lock_guard enableLock(m_enableMutex);
    if (!m_enabled)
        return COMM_OK;
    {
        // The goodbye needs the port still open. Its result is ignored, so a device that takes no
        // data delays the closing by about the send timeout but does not prevent it.
        std::lock_guard lock(m_sendMutex);
        if (m_port && !m_textLink)
            WriteLocked(CLinkFrame::ControlFrame(CLinkFrame::CTRL_DISCONNECT, 0).Encode());
    }
    // Called without the send lock: the reader takes that lock in each round, and waiting for its
    // end while holding it would block both. The port is closed afterwards, when the reader no
    // longer polls its descriptor.
    StopAndWait();
    {
        std::lock_guard lock(m_sendMutex);
        ClosePortLocked();
    }
    m_enabled = false;
    SetStatus(STATUS_NOT_CONNECTED);
    // The capture's last sample covers what came after the one before it.
    TakeThroughput(GetLocalSystemTime());
    std::shared_ptr<CRecvDumpWriter> dump;
    {
        std::lock_guard lock(m_dumpMutex);
        dump = std::move(m_dump);
    }
    if (dump) {
        dump->Close();
        std::lock_guard lock(m_dumpMutex);
        m_dumpStoredBefore += dump->StoredBytes();
    }
    ZLOG_NOTICE("device %d disabled", m_device);
    return COMM_OK;
}

// Called after each opening, the first and the later ones. A trace link stays "not connected"
// here; its status changes when the device's hello or first message arrives.
void CDeviceLink::OnOpened()
{
    if (m_textLink) {
        // An AT port answers as soon as it is open; there is no greeting to wait for.
        SetStatus(STATUS_CONNECTED);
        return;
    }
    std::lock_guard lock(m_sendMutex);
    WriteLocked(CLinkFrame::ControlFrame(CLinkFrame::CTRL_CONNECT, CLinkFrame::kFramingVersion).Encode());
}

void CDeviceLink::SetStatus(int status)
{
    // Exchange and comparison are one atomic step, so of two threads that report the same new
    // status one notifies the manager and the other returns.
    if (m_status.exchange(status) == status)
        return;
    const CCommProfile profile = StoredSettings();
    // The fourth value: 1 for a serial AT link at 115200 bits per second, as the main
    // window itself reports such a link before any status arrives.
    const int extra = profile.commType == CCommProfile::COMM_SERIAL && profile.baudRate == 115200 ? 1 : 0;
    ZLOG_NOTICE("device %d %s", m_device, status == STATUS_CONNECTED ? "connected" : "not connected");
    m_manager.NotifyStatus(m_device, status, profile.protocolType, extra);
}

void CDeviceLink::StopThread(bool wait)
{
    // Makes the reader's poll return at once. Should the write fail, the poll still times out
    // within kPollMs and the loop sees m_stop.
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(m_wakeFd, &one, sizeof one);
    }
    CThread::StopThread(wait);
}

// ---- receiving ----

void CDeviceLink::Process()
{
    // The reader sleeps in poll until the device's next bytes, also for the rest of a frame
    // that has begun: a pseudo-terminal hands on 4 KiB at a time through a kernel worker,
    // which a reader spinning for them keeps off its CPU on a busy machine.
    uint64_t drain;
    // A wake left from an earlier stop would make each poll return at once and send the loop round
    // without reading the port. One read sets the counter to 0, the next fails and ends this loop.
    while (read(m_wakeFd, &drain, sizeof drain) > 0) {
    }
    std::vector<uint8_t> buffer(kReadSize);
    auto lastData = Clock::now();
    // Read once per thread run; a changed timeout counts from the next Enable.
    const auto frameTimeout = std::chrono::milliseconds(m_manager.Settings().frameTimeoutMs);
    while (!m_stop) {
        int fd;
        {
            // The lock covers fetching the descriptor, not the poll, so sends go on while the
            // reader sleeps.
            std::lock_guard lock(m_sendMutex);
            fd = m_port ? m_port->Descriptor() : -1;
        }
        if (fd < 0) {
            if (!ReopenLater())
                return;
            // The time without a port does not count as quiet on the line.
            lastData = Clock::now();
            continue;
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        const int ready = poll(fds, 2, kPollMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (fds[1].revents & POLLIN)
            continue; // a stop: the loop head sees it
        const auto now = Clock::now();
        // lastData stays put while nothing arrives, so after the limit the Idle calls repeat with
        // each further timeout.
        if (ready == 0) {
            if (now - lastData >= frameTimeout)
                m_decoder.Idle();
            if (now - lastData >= kLineQuiet)
                m_lines.Idle();
            continue;
        }
        bool lost = ready < 0;
        // Data is read before a hang-up is looked at. A device that sends its last bytes and
        // leaves reports POLLIN and POLLHUP together; each successful read goes round again, and
        // the loss is taken up when no bytes are left.
        if (!lost && (fds[0].revents & POLLIN)) {
            const ssize_t n = read(fd, buffer.data(), buffer.size());
            if (n > 0) {
                OnBytes(buffer.data(), static_cast<size_t>(n));
                lastData = now;
                continue;
            }
            // 0 is the end of the file; EAGAIN and EINTR mean no data this time, not a lost port.
            lost = n == 0 || (errno != EAGAIN && errno != EINTR);
        }
        lost = lost || (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL));
        if (lost) {
            ZLOG_WARNING("device %d: the port %s went away (%s)", m_device, PortName().c_str(), std::strerror(errno));
            {
                // With the port gone the next round finds no descriptor and goes to ReopenLater.
                std::lock_guard lock(m_sendMutex);
                ClosePortLocked();
            }
            SetStatus(STATUS_NOT_CONNECTED);
        }
    }
}

// False ends the link thread. True sends Process round again, also after a failed try: the
// descriptor is then still -1 and leads back here.
bool CDeviceLink::ReopenLater()
{
    // A pseudo-terminal's number goes to the next program that asks for one (a terminal
    // window, another simulator): opening it again would read and write someone else's line.
    const std::string port = CSerialPorts::Resolve(StoredSettings());
    if (CSerialPorts::DriverOf(port) == "pty") {
        ZLOG_NOTICE("device %d: the pseudo-terminal %s is not opened again until the device is disabled and enabled",
                    m_device, port.c_str());
        // The device counts as enabled meanwhile, and its thread sits here until the stop.
        while (!WaitForStop(std::chrono::hours(1)) && !m_stop) {
        }
        return false;
    }
    // The wait comes before the try, so a port that opens and fails again at once is tried no more
    // than once per interval.
    if (WaitForStop(std::chrono::milliseconds(m_manager.Settings().reopenIntervalMs)) || m_stop)
        return false;
    std::string error;
    bool opened;
    {
        std::lock_guard lock(m_sendMutex);
        opened = OpenPortLocked(error);
    }
    if (!opened) {
        // Said once; the tries go on quietly until the port is back.
        if (!m_reopenFailing.exchange(true))
            ZLOG_WARNING("device %d: the port %s cannot be opened again: %s; trying every %d ms", m_device,
                         SettingsPortText(StoredSettings()).c_str(), error.c_str(),
                         m_manager.Settings().reopenIntervalMs);
        return true;
    }
    m_reopenFailing = false;
    ++m_reopens;
    ZLOG_NOTICE("device %d: the port %s is back", m_device, PortName().c_str());
    // The start of a frame or line cut off by the loss must not be joined to the first bytes of
    // the new connection.
    m_decoder.Reset();
    m_lines.Reset();
    OnOpened();
    return true;
}

void CDeviceLink::OnBytes(const uint8_t* bytes, size_t count)
{
    {
        // Counted under the dump's lock, so that a dump's samples and its bytes agree when
        // the dump is restarted under a new title.
        std::lock_guard lock(m_dumpMutex);
        m_bytesReceived.fetch_add(count, std::memory_order_relaxed);
        if (m_dump)
            m_dump->Append(bytes, count);
    }
    // Parsed after the dump's lock is released, because the callbacks lead into the manager: a
    // delivered message that ends in RestartDump or TakeThroughput needs that lock itself.
    if (m_textLink)
        m_lines.Feed(bytes, count);
    else
        m_decoder.Feed(bytes, count);
}

void CDeviceLink::OnFrame(const CLinkFrame& frame)
{
    if (frame.IsMessage()) {
        // A message proves the connection as well as a hello does, so a device that was already
        // sending when the port opened counts as connected.
        SetStatus(STATUS_CONNECTED);
        m_messages.fetch_add(1, std::memory_order_relaxed);
        m_manager.Deliver(m_device, frame.code, frame.data, static_cast<int>(frame.length), frame.stamp, frame.logSource);
        return;
    }
    switch (frame.code) {
    case CLinkFrame::CTRL_HELLO:
        // The text is printed by its length, with no terminator relied on. The stamp field holds
        // the chip type in this frame and the confirmed speed in CTRL_BAUD_ACK.
        ZLOG_INFO("device %d: %.*s (chip type %u)", m_device, static_cast<int>(frame.length),
                  reinterpret_cast<const char*>(frame.data), frame.stamp);
        SetStatus(STATUS_CONNECTED);
        break;
    case CLinkFrame::CTRL_BYE:
        SetStatus(STATUS_NOT_CONNECTED);
        break;
    case CLinkFrame::CTRL_BAUD_ACK: {
        // The value is stored under the mutex that ChangeBaudrate waits with, so the notification
        // cannot fall between its check and its sleep.
        std::lock_guard lock(m_baudMutex);
        m_baudAck = frame.stamp;
        m_baudCond.notify_all();
        break;
    }
    default:
        break;
    }
}

// Plain text has no message code, stamp or log source; they are delivered as 0. The status needs
// no update, as OnOpened has set it.
void CDeviceLink::OnLine(const std::string& line)
{
    m_messages.fetch_add(1, std::memory_order_relaxed);
    m_manager.Deliver(m_device, 0, reinterpret_cast<const uint8_t*>(line.data()), static_cast<int>(line.size()), 0, 0);
}

// ---- sending ----

int CDeviceLink::Send(int protocol, const uint8_t* data, int length)
{
    // Checked before the length is cast to an unsigned type, where a negative one would turn into
    // a huge size. The limit holds for AT text too.
    if (!data || length <= 0 || static_cast<uint32_t>(length) > CLinkFrame::kMaxMessageData)
        return COMM_BAD_ARGUMENT;
    std::lock_guard lock(m_sendMutex);
    // Checked under the send lock, so the port cannot be closed between this test and the write. A
    // refusal here, as during an outage, is not counted in m_sendFailures.
    if (!m_enabled || !m_port || m_port->Descriptor() < 0)
        return COMM_NOT_OPEN;
    const int result =
        m_textLink ? WriteLocked(std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length)))
                   : WriteLocked(CLinkFrame::Message(protocol, data, static_cast<uint32_t>(length), 0, 0).Encode());
    if (result == COMM_OK)
        m_sends.fetch_add(1, std::memory_order_relaxed);
    else
        m_sendFailures.fetch_add(1, std::memory_order_relaxed);
    return result;
}

// The caller holds m_sendMutex for the whole message, otherwise the parts of two messages could
// mix on the line.
int CDeviceLink::WriteLocked(const std::string& bytes)
{
    const int fd = m_port ? m_port->Descriptor() : -1;
    if (fd < 0)
        return COMM_NOT_OPEN;
    // One deadline for the whole message; progress does not extend it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_manager.Settings().sendTimeoutMs);
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may take a part only: if 6 of 10 bytes went out, the next one starts at byte 6
        // with 4 to go.
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            ZLOG_WARNING("device %d: writing to %s failed: %s", m_device, m_port->Name().c_str(), std::strerror(errno));
            return COMM_IO_ERROR;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd pfd{fd, POLLOUT, 0};
        // Waits for room no longer than the time left. A poll that fails with -1 goes back to
        // write, which reports a real error itself.
        if (left <= 0 || poll(&pfd, 1, static_cast<int>(left)) == 0) {
            ZLOG_WARNING("device %d: %s takes no data (%zu of %zu bytes written)", m_device, m_port->Name().c_str(), done,
                         bytes.size());
            return COMM_TIMEOUT;
        }
    }
    return COMM_OK;
}

// Has the device confirm the speed first on a trace link, then switches the own port. Not to be
// called on the link thread for a trace link: that thread receives the confirmation and would be
// waiting for itself.
bool CDeviceLink::ChangeBaudrate(int mode, bool usb)
{
    if (!m_enabled || !IsOpen()) {
        ZLOG_WARNING("device %d: no line speed change on a closed port", m_device);
        return false;
    }
    if (usb)
        return true; // a USB link has no line speed to switch
    const int baud = mode == 1 ? m_manager.Settings().dumpBaudRate : StoredSettings().baudRate;
    if (!m_textLink) {
        {
            // Cleared before the request goes out, so that a confirmation of the same speed from
            // an earlier change does not end the wait.
            std::lock_guard lock(m_baudMutex);
            m_baudAck = 0;
        }
        {
            std::lock_guard lock(m_sendMutex);
            if (WriteLocked(CLinkFrame::ControlFrame(CLinkFrame::CTRL_SET_BAUD, static_cast<uint32_t>(baud)).Encode()) != 0)
                return false;
        }
        // The send lock is free again by now. The reader needs it in each round to fetch the
        // descriptor, so the confirmation could not arrive while it was held.
        std::unique_lock lock(m_baudMutex);
        // A confirmation of a different speed does not end the wait; it runs on to the timeout.
        if (!m_baudCond.wait_for(lock, std::chrono::milliseconds(m_manager.Settings().handshakeTimeoutMs),
                                 [&] { return m_baudAck == static_cast<uint32_t>(baud); })) {
            ZLOG_WARNING("device %d did not confirm the line speed %d", m_device, baud);
            return false;
        }
    }
    std::string error;
    // The own port follows last, so the confirmation is still read at the old speed. An AT link
    // comes here directly, without asking the device.
    std::lock_guard lock(m_sendMutex);
    if (!m_port || !m_port->SetBaudrate(baud, error)) {
        ZLOG_WARNING("device %d: %s", m_device, error.c_str());
        return false;
    }
    ZLOG_NOTICE("device %d: line speed %d", m_device, baud);
    return true;
}

// ---- figures ----

uint32_t CDeviceLink::TakeThroughput(const SYSTEMTIME& time)
{
    std::lock_guard lock(m_dumpMutex);
    const uint64_t total = m_bytesReceived.load();
    // Reading the mark and moving it up are one step. With 5000 bytes in total and the mark at
    // 3000 the period has 2000; if 500 of them were sampled ahead, the dump's sample is 1500 while
    // the caller still gets 2000.
    const uint64_t bytes = total - m_throughputMark.exchange(total);
    const uint32_t value = static_cast<uint32_t>(std::min<uint64_t>(bytes, 0xFFFFFFFFu));
    // What an earlier dump of this period took already is not sampled twice.
    const uint64_t ahead = std::min<uint64_t>(m_sampledAhead, value);
    m_sampledAhead = 0;
    if (m_dump)
        m_dump->AddSample(time, static_cast<uint32_t>(value - ahead));
    return value;
}

std::shared_ptr<CRecvDumpWriter> CDeviceLink::NewDump(const std::string& folder, const std::string& titled) const
{
    if (!titled.empty())
        return std::make_shared<CRecvDumpWriter>(folder, titled);
    // No log to name it after: the next title names it, else it takes a name of its own when
    // it first stores something.
    const int device = m_device;
    // The name is made when it is needed. The function holds copies of the folder and the device
    // number, so it does not depend on this link still existing.
    return std::make_shared<CRecvDumpWriter>(
        folder, [folder, device] { return CRecvDumpWriter::NewBaseName(folder, device, GetLocalSystemTime()); });
}

void CDeviceLink::RestartDump()
{
    // Keeps Enable and Disable from setting or taking away the dump in the meantime.
    std::lock_guard enableLock(m_enableMutex);
    if (!m_enabled || m_textLink || !m_manager.Settings().saveRecvDump)
        return;
    const SYSTEMTIME now = GetLocalSystemTime();
    const std::string folder = CAppPaths::DataSubDir("RecvDump");
    std::shared_ptr<CRecvDumpWriter> old;
    {
        std::lock_guard lock(m_dumpMutex);
        if (m_dump && m_dump->AwaitsName()) {
            // The bytes since the last log ended go with the next log's dump.
            const std::string titled = m_manager.NextRecvDumpName(folder);
            // With no title yet the dump stays as it is and goes on waiting.
            if (!titled.empty())
                m_dump->TakeName(titled);
            return;
        }
        // The old dump's last sample: the bytes of this period it holds.
        const uint64_t pending = m_bytesReceived.load() - m_throughputMark.load() - m_sampledAhead;
        // With a total of 5000 and the mark at 3000, 2000 bytes are pending and become the old
        // dump's last sample. The mark stays where it is, so TakeThroughput still reports the full
        // period.
        if (m_dump && pending > 0)
            m_dump->AddSample(now, static_cast<uint32_t>(std::min<uint64_t>(pending, 0xFFFFFFFFu)));
        // Added up, since a period can see several restarts. If 500 more bytes follow the 2000
        // sampled here, the next TakeThroughput finds 2500 and gives the new dump a sample of 500.
        m_sampledAhead += pending;
        const std::string titled = m_manager.NextRecvDumpName(folder);
        // Swapped under the lock OnBytes appends with, so a block of received bytes goes whole
        // into the old dump or the new one.
        old = std::exchange(m_dump, NewDump(folder, titled));
        // A log the Logger begins has its dump even when its messages' bytes all came before.
        if (!titled.empty())
            m_dump->Create();
    }
    // Closed without the dump's lock, so the reader can append to the new dump while the old one
    // is finished.
    if (old) {
        old->Close();
        std::lock_guard lock(m_dumpMutex);
        m_dumpStoredBefore += old->StoredBytes();
    }
}

uint64_t CDeviceLink::StoredDumpBytes() const
{
    std::lock_guard lock(m_dumpMutex);
    // Adds the dumps already closed to the current one; the sum runs on over restarts and
    // sessions.
    return m_dumpStoredBefore + (m_dump ? m_dump->StoredBytes() : 0);
}

CDeviceLink::Stats CDeviceLink::GetStats() const
{
    // The figures are read one after another without a common lock, so they can differ by what
    // arrives in between.
    Stats s;
    s.frames = m_decoder.GetStats();
    s.bytesReceived = m_bytesReceived.load();
    s.messages = m_messages.load();
    s.sends = m_sends.load();
    s.sendFailures = m_sendFailures.load();
    s.reopens = m_reopens.load();
    return s;
}
