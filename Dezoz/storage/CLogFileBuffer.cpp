#include "CLogFileBuffer.h"

#include "CFileIoThread.h"
#include "platform/CFile.h"
#include "platform/CFileException.h"
#include "platform/UsableCores.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace {

// A run streams from its second fill or write on: a page of a viewer, read after a seek, never
// does; a walk through the log does.
constexpr unsigned kPiecesBeforeStreaming = 1;

} // namespace

CLogFileBuffer::CLogFileBuffer(CFile& file, size_t size) : m_file(file), m_size(size)
{
    m_buffer.Resize(size, 0);
}

void CLogFileBuffer::Bytes::Resize(size_t newCount, size_t keep)
{
    if (newCount == count)
        return;
    auto bytes = newCount > 0 ? std::make_unique_for_overwrite<uint8_t[]>(newCount) : nullptr;
    if (keep > 0)
        std::memcpy(bytes.get(), held.get(), std::min({keep, count, newCount}));
    held = std::move(bytes);
    count = newCount;
}

CLogFileBuffer::~CLogFileBuffer()
{
    WaitQuietly();
}

void CLogFileBuffer::StartReading(uint64_t limit)
{
    Sync();
    m_start = m_file.CFile::GetPosition();
    m_pos = m_end = 0;
    m_limit = limit;
    m_pieces = 0;
    m_streaming = false;
    m_mode = Mode::read;
}

unsigned CLogFileBuffer::ReadAt(uint64_t offset, uint8_t* into, size_t count)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t n = pread(m_file.Handle(), into + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            throw CFileException(err, m_file.GetFilePath(), std::string("read failed: ") + std::strerror(err));
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<unsigned>(done);
}

void CLogFileBuffer::WriteAt(uint64_t offset, const uint8_t* bytes, size_t count)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t n = pwrite(m_file.Handle(), bytes + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            throw CFileException(err, m_file.GetFilePath(), std::string("write failed: ") + std::strerror(err));
        }
        done += static_cast<size_t>(n);
    }
}

// The buffers at the streaming size (the rest of a piece, then a piece), the thread started;
// what the buffer holds stays.
void CLogFileBuffer::StartStreaming()
{
    static_assert(kReadAhead % kReadThreads == 0 && kReadAhead <= CFileIoThread::kMaxPending);
    m_streaming = true;
    // Threads that must take turns on the user's processor would only slow it.
    m_readThreads = m_mode == Mode::read && UsableCores() > kReadThreads ? kReadThreads : 1;
    for (size_t i = 0; i < m_readThreads; ++i)
        if (!m_io[i])
            m_io[i] = std::make_unique<CFileIoThread>();
    m_buffer.Resize(m_size + kStreamPiece, m_end);
    if (m_mode == Mode::read) {
        for (Ahead& piece : m_ahead)
            piece.buffer.Resize(m_size + kStreamPiece, 0);
    } else {
        m_spare.Resize(m_size + kStreamPiece, 0);
    }
}

bool CLogFileBuffer::Fill(size_t count)
{
    if (m_aheadCount > 0)
        return TakeReadAhead(count);
    if (m_pos > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_end - m_pos);
        m_start += m_pos;
        m_end -= m_pos;
        m_pos = 0;
    }
    if (++m_pieces > kPiecesBeforeStreaming && !m_streaming)
        StartStreaming();
    const size_t size = m_streaming ? m_buffer.size() : m_size;
    while (m_end < count) {
        const uint64_t fileAt = m_start + m_end;
        const uint64_t allowed = m_limit > fileAt ? m_limit - fileAt : 0;
        const auto room = static_cast<size_t>(std::min<uint64_t>(size - m_end, allowed));
        const unsigned got = room > 0 ? ReadAt(fileAt, m_buffer.data() + m_end, room) : 0;
        if (got == 0)
            return false;
        m_end += got;
    }
    m_aheadAt = m_start + m_end;
    StartReadAhead();
    return true;
}

// The pieces after what is asked for already, up to kReadAhead, each into its buffer behind
// room for the rest of the one before, on its slot's thread.
void CLogFileBuffer::StartReadAhead()
{
    if (!m_streaming)
        return;
    while (m_aheadCount < kReadAhead) {
        const uint64_t allowed = m_limit > m_aheadAt ? m_limit - m_aheadAt : 0;
        const auto count = static_cast<size_t>(std::min<uint64_t>(kStreamPiece, allowed));
        if (count == 0)
            return;
        const size_t slot = (m_aheadFirst + m_aheadCount) % kReadAhead;
        Ahead& piece = m_ahead[slot];
        piece.at = m_aheadAt;
        piece.count = count;
        m_io[slot % m_readThreads]->StartRead(m_file.Handle(), m_file.GetFilePath(), piece.at,
                                             piece.buffer.data() + m_size, count);
        ++m_aheadCount;
        m_aheadAt += count;
    }
}

// The reads ahead are not needed: those not begun are taken back, the one under way waited for.
void CLogFileBuffer::DropReadAhead()
{
    if (m_aheadCount == 0)
        return;
    for (const auto& io : m_io)
        if (io)
            io->Cancel();
    m_aheadFirst = 0;
    m_aheadCount = 0;
    m_aheadAt = m_start + m_end;
}

// The first piece read ahead becomes the buffer, the unread rest of this one copied in front of
// it, and one more piece is asked for.
bool CLogFileBuffer::TakeReadAhead(size_t count)
{
    Ahead& piece = m_ahead[m_aheadFirst];
    size_t got = 0;
    try {
        got = m_io[m_aheadFirst % m_readThreads]->Wait();
    } catch (...) {
        // What follows the failed piece cannot join what is held.
        --m_aheadCount;
        DropReadAhead();
        throw;
    }
    m_aheadFirst = (m_aheadFirst + 1) % kReadAhead;
    --m_aheadCount;
    const size_t rest = m_end - m_pos; // less than count, which is at most m_size
    std::memcpy(piece.buffer.data() + m_size - rest, m_buffer.data() + m_pos, rest);
    std::swap(m_buffer, piece.buffer);
    m_start = piece.at - m_size;
    m_pos = m_size - rest;
    m_end = m_size + got;
    if (got == piece.count && m_end - m_pos >= count) {
        StartReadAhead();
        return true;
    }
    // The file ended inside the piece (it may have grown since): the pieces behind it may hold
    // anything, so they are dropped and reading goes on in place.
    DropReadAhead();
    return m_end - m_pos >= count || Fill(count);
}

const uint8_t* CLogFileBuffer::PeekBeyondHeld(size_t count)
{
    if (count > m_size || count > Left() || !Fill(count))
        return nullptr;
    return m_buffer.data() + m_pos;
}

void CLogFileBuffer::StartWriting()
{
    Sync();
    m_start = m_file.CFile::GetPosition();
    m_pos = m_end = 0;
    m_pieces = 0;
    m_streaming = false;
    m_mode = Mode::write;
}

void CLogFileBuffer::Put(const void* bytes, size_t count)
{
    if (count <= m_size) {
        std::memcpy(Append(count), bytes, count);
        return;
    }
    if (m_end > 0)
        WriteHeld();
    try {
        if (m_io[0])
            m_io[0]->Wait();
        const uint64_t at = m_start;
        m_start += count;
        WriteAt(at, static_cast<const uint8_t*>(bytes), count);
    } catch (...) {
        m_mode = Mode::idle;
        throw;
    }
}

uint8_t* CLogFileBuffer::Append(size_t count)
{
    if (m_end + count > m_buffer.size())
        WriteHeld();
    uint8_t* room = m_buffer.data() + m_end;
    m_end += count;
    return room;
}

void CLogFileBuffer::WriteHeld()
{
    // A failed write leaves the buffer idle: what it held is not written twice.
    try {
        const size_t held = m_end;
        const uint64_t at = m_start;
        m_end = 0;
        m_start += held;
        if (!m_streaming) {
            WriteAt(at, m_buffer.data(), held);
            if (++m_pieces > kPiecesBeforeStreaming)
                StartStreaming();
            return;
        }
        m_io[0]->Wait();
        m_io[0]->StartWrite(m_file.Handle(), m_file.GetFilePath(), at, m_buffer.data(), held);
        std::swap(m_buffer, m_spare);
    } catch (...) {
        m_mode = Mode::idle;
        throw;
    }
}

void CLogFileBuffer::WaitQuietly()
{
    if (!m_io[0])
        return;
    DropReadAhead();
    try {
        m_io[0]->Wait();
    } catch (const CFileException&) {
        // a read-ahead nobody needs, or a write whose failure was already met
    }
}

void CLogFileBuffer::Sync()
{
    const Mode mode = m_mode;
    m_mode = Mode::idle;
    if (mode == Mode::write) {
        if (m_io[0])
            m_io[0]->Wait();
        if (m_end > 0)
            WriteAt(m_start, m_buffer.data(), m_end);
        m_file.CFile::Seek(static_cast<int64_t>(m_start + m_end), CFile::begin);
    } else if (mode == Mode::read) {
        WaitQuietly();
        m_file.CFile::Seek(static_cast<int64_t>(m_start + m_pos), CFile::begin);
    }
}

void CLogFileBuffer::Drop()
{
    m_mode = Mode::idle;
    WaitQuietly();
    for (auto& io : m_io)
        io.reset();
    m_streaming = false;
    m_spare = {};
    for (Ahead& piece : m_ahead)
        piece.buffer = {};
    if (m_buffer.size() > m_size)
        m_buffer.Resize(m_size, 0);
}
