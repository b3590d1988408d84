/*
 * Stores a received stream and its throughput samples in a pair of files. Append collects bytes in
 * m_buffer, OpenLocked makes both files once there is a name, and FlushLocked moves the buffer to
 * disk when it is full, at a sample or at Close. A failure sets m_failed for good, and later bytes
 * are refused. The public calls on an object take m_mutex; the Locked methods expect it to be
 * held, as it cannot be taken twice by one thread.
 */
#include "CRecvDumpWriter.h"

#include "core/CLog.h"
#include "core/FileUtils.h"
#include "platform/CFile.h"
#include "platform/CFileException.h"
#include "platform/CSystemTime.h"
#include "storage/CThroughputFile.h"
#include "storage/RWTSPt.h"

#include <cstdio>

namespace {

constexpr size_t kBufferSize = 256 * 1024;

} // namespace

CRecvDumpWriter::CRecvDumpWriter(std::string folder, std::string baseName)
    : m_folder(std::move(folder)), m_baseName(std::move(baseName))
{
}

CRecvDumpWriter::CRecvDumpWriter(std::string folder, NameSource nameSource)
    : m_folder(std::move(folder)), m_nameSource(std::move(nameSource))
{
}

CRecvDumpWriter::~CRecvDumpWriter()
{
    Close();
}

std::string CRecvDumpWriter::NewBaseName(const std::string& folder, int device, const SYSTEMTIME& t)
{
    char name[64];
    std::snprintf(name, sizeof name, "UE%d_%04u%02u%02u_%02u%02u%02u", device, t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
    std::string base = name;
    // Both extensions are tested so that neither file of an earlier capture is overwritten; a
    // second dump of a device in the same second gets _2. The name is not reserved until the files
    // are made.
    for (int n = 2; FileUtils::FileExist(folder + "/" + base + ".bin") || FileUtils::FileExist(folder + "/" + base + ".tdf");
         ++n)
        base = std::string(name) + "_" + std::to_string(n);
    return base;
}

// The counter moves past taken names too: with given 0 and the title already in the folder, the
// result is title_1 and given ends at 2.
std::string CRecvDumpWriter::TitledBaseName(const std::string& folder, const std::string& title, int& given)
{
    for (;;) {
        const std::string base = given == 0 ? title : title + "_" + std::to_string(given);
        ++given;
        if (!FileUtils::FileExist(folder + "/" + base + ".bin") && !FileUtils::FileExist(folder + "/" + base + ".tdf"))
            return base;
    }
}

std::string CRecvDumpWriter::BinPath() const
{
    std::lock_guard lock(m_mutex);
    return BinPathLocked();
}

std::string CRecvDumpWriter::TdfPath() const
{
    std::lock_guard lock(m_mutex);
    return TdfPathLocked();
}

std::string CRecvDumpWriter::BinPathLocked() const
{
    return m_folder + "/" + m_baseName + ".bin";
}

std::string CRecvDumpWriter::TdfPathLocked() const
{
    return m_folder + "/" + m_baseName + ".tdf";
}

bool CRecvDumpWriter::AwaitsName() const
{
    std::lock_guard lock(m_mutex);
    return m_baseName.empty();
}

bool CRecvDumpWriter::TakeName(const std::string& baseName)
{
    std::lock_guard lock(m_mutex);
    if (!m_baseName.empty() || baseName.empty())
        return false;
    m_baseName = baseName;
    if (OpenLocked())
        FlushLocked();
    // Tells only that the name was taken; if the files could not be made, m_failed is set and
    // Append returns 0 from then on.
    return true;
}

void CRecvDumpWriter::NameItselfLocked()
{
    if (!m_baseName.empty())
        return;
    // The source runs with m_mutex held, so it must not call back into this object.
    m_baseName = m_nameSource ? m_nameSource() : std::string();
    if (m_baseName.empty())
        FailLocked("naming");
}

uint64_t CRecvDumpWriter::StoredBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_stored;
}

void CRecvDumpWriter::FailLocked(const char* what)
{
    ZLOG_ERROR("RecvDump %s failed, the capture is no longer stored: %s", what, BinPathLocked().c_str());
    m_failed = true;
    m_buffer.clear();
    m_bin.reset();
    m_tdf.reset();
}

bool CRecvDumpWriter::OpenLocked()
{
    if (m_bin)
        return true;
    if (m_failed || m_closed)
        return false;
    NameItselfLocked();
    if (m_failed)
        return false;
    FileUtils::MkDir(m_folder);
    auto bin = std::make_unique<CFile>();
    auto tdf = std::make_unique<CThroughputFile>();
    CFile::OpenError error;
    const unsigned flags = CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite;
    if (!bin->Open(BinPathLocked(), flags, &error)) {
        ZLOG_ERROR("cannot create the RecvDump files %s: %s", m_baseName.c_str(), error.text.c_str());
        m_failed = true;
        return false;
    }
    if (!tdf->Open(TdfPathLocked(), flags)) {
        ZLOG_ERROR("cannot create the RecvDump throughput file %s", TdfPathLocked().c_str());
        m_failed = true;
        return false;
    }
    // Handed over only when both are open, so m_bin and m_tdf are set or empty together.
    m_bin = std::move(bin);
    m_tdf = std::move(tdf);
    ZLOG_NOTICE("storing the received stream in %s", BinPathLocked().c_str());
    return true;
}

void CRecvDumpWriter::FlushLocked()
{
    if (!m_bin || m_buffer.empty())
        return;
    try {
        m_bin->Write(m_buffer.data(), static_cast<unsigned>(m_buffer.size()));
        // Counted only after Write returns, so StoredBytes leaves out what is still in the buffer.
        m_stored += m_buffer.size();
        m_buffer.clear();
    } catch (const CFileException&) {
        FailLocked("writing the stream");
    }
}

// A dump without a name asks its name source here.
bool CRecvDumpWriter::Create()
{
    std::lock_guard lock(m_mutex);
    return OpenLocked();
}

size_t CRecvDumpWriter::Append(const uint8_t* bytes, size_t count)
{
    std::lock_guard lock(m_mutex);
    if (count == 0 || m_failed || m_closed)
        return 0;
    // A dump that waits for its name holds what comes until its buffer is full.
    if (!m_baseName.empty() && !OpenLocked())
        return 0;
    m_buffer.append(reinterpret_cast<const char*>(bytes), count);
    if (m_buffer.size() >= kBufferSize && OpenLocked())
        FlushLocked();
    // The count means accepted, perhaps still in memory; a failed open or write just above turns
    // it into 0.
    return m_failed ? 0 : count;
}

void CRecvDumpWriter::AddSample(const SYSTEMTIME& time, uint32_t value)
{
    std::lock_guard lock(m_mutex);
    if (m_baseName.empty() && !m_buffer.empty())
        OpenLocked();
    if (!m_tdf)
        return; // nothing received yet: no capture to describe
    RWTSPt sample(CSystemTime(time), value, 0);
    // FlushLocked can fail and reset m_tdf, which is why it is tested again before the sample is
    // written.
    try {
        // The stream up to the sample's time is on disk before the sample is.
        FlushLocked();
        // Each sample reaches the file whole when it is taken: the archive's own buffer would
        // cut one short at a crash, and hold minutes of them.
        if (m_tdf) {
            m_tdf->WritePT(sample);
            m_tdf->WriteHeldSamples();
        }
    } catch (const std::runtime_error&) { // file or archive failure
        FailLocked("writing a throughput sample");
    }
}

void CRecvDumpWriter::Close()
{
    std::lock_guard lock(m_mutex);
    // Opening comes before the flush, which does nothing without m_bin, and before m_closed is
    // set, which bars OpenLocked. A second Close finds nothing left to do.
    if (m_baseName.empty() && !m_buffer.empty())
        OpenLocked();
    FlushLocked();
    m_bin.reset();
    m_tdf.reset();
    m_closed = true;
}
