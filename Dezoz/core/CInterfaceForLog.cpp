#include "CInterfaceForLog.h"

#include "platform/CTextCodec.h"
#include "platform/CThreadName.h"

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

// The running program may name itself (the main program defines these); libraries and tests do not.
extern "C" __attribute__((weak)) const char* zirk_product_name();
extern "C" __attribute__((weak)) const char* zirk_product_version();

namespace {
constexpr std::string_view kEndLine = "/*----------------------End-------------------*/ ";
}

CInterfaceForLog::~CInterfaceForLog()
{
    Close();
}

bool CInterfaceForLog::IsOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_fd >= 0;
}

void CInterfaceForLog::EncodeLine(std::string_view text, std::string& out)
{
    CTextCodec::AppendUtf16LE(text, out);
    out.append("\r\0\n\0", 4);
}

bool CInterfaceForLog::Open(const std::string& path)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_fd >= 0 || path.empty())
            return false;
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        m_fd = fd;
        m_stop = false;
        m_flush = false;
        m_dropped = 0;
        m_pending.clear();
        m_writerAlive = true;
        m_writer = std::thread([this] { WriterLoop(); });
    }
    WriteLine("ZIRK trace file");
    if (zirk_product_name && zirk_product_version && zirk_product_name() && zirk_product_version())
        WriteLine(std::string("Version:") + zirk_product_version());
    WriteLine(std::string(49, '_'));
    return true;
}

bool CInterfaceForLog::WriteLine(std::string_view text)
{
    std::string bytes;
    EncodeLine(text, bytes);
    return QueueEncoded(bytes);
}

bool CInterfaceForLog::QueueEncoded(std::string_view utf16le)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_fd < 0 || !m_writerAlive)
            return false;
        if (m_pending.size() + utf16le.size() > kMaxPendingBytes) {
            ++m_dropped;
            return true;
        }
        m_pending.append(utf16le);
        wake = m_writerWaiting;
        m_writerWaiting = false;
    }
    if (wake)
        m_wake.Set();
    return true;
}

void CInterfaceForLog::RequestFlush()
{
    m_flush = true;
    m_wake.Set();
}

void CInterfaceForLog::Close()
{
    std::thread writer;
    {
        std::lock_guard lock(m_mutex);
        if (m_fd < 0)
            return;
        m_stop = true;
        writer = std::move(m_writer);
    }
    m_wake.Set();
    if (writer.joinable())
        writer.join();
    std::lock_guard lock(m_mutex);
    // Whatever is still pending (a writer that died leaves it) goes before the end line.
    std::string rest;
    rest.swap(m_pending);
    EncodeLine(kEndLine, rest);
    WriteAll(rest);
    fsync(m_fd);
    close(m_fd);
    m_fd = -1;
    m_writerAlive = false;
}

void CInterfaceForLog::WriterLoop()
{
    CThreadName::SetCurrent("TraceLogWriter");
    std::string batch;
    try {
        for (;;) {
            bool flush = false;
            bool sleep = false;
            {
                std::lock_guard lock(m_mutex);
                sleep = m_pending.empty() && !m_stop && !m_flush;
                m_writerWaiting = sleep;
            }
            if (sleep)
                m_wake.Wait();
            {
                std::lock_guard lock(m_mutex);
                m_writerWaiting = false;
                if (m_pending.empty() && m_stop)
                    break;
                batch.swap(m_pending);
                flush = m_flush.exchange(false);
                if (m_dropped) {
                    EncodeLine(std::to_string(m_dropped) + " lines dropped: the trace writer fell behind.", batch);
                    m_dropped = 0;
                }
            }
            WriteAll(batch);
            batch.clear(); // keeps its capacity for the next swap
            if (flush)
                fdatasync(m_fd);
        }
    } catch (const std::exception& e) {
        std::string note;
        CTextCodec::AppendUtf16LE(std::string("std::exception in process:") + e.what(), note);
        WriteAll(note);
    } catch (...) {
        std::string note;
        CTextCodec::AppendUtf16LE("exception in process:" + std::to_string(errno), note);
        WriteAll(note);
    }
    std::lock_guard lock(m_mutex);
    m_writerAlive = false;
}

void CInterfaceForLog::WriteAll(std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w = write(m_fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return; // the text is lost, as a failed write is; the writer goes on
        done += static_cast<size_t>(w);
    }
}
