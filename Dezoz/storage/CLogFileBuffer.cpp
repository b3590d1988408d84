#include "CLogFileBuffer.h"

#include "platform/CFile.h"

#include <algorithm>
#include <cstring>

CLogFileBuffer::CLogFileBuffer(CFile& file, size_t size) : m_file(file), m_buffer(size) {}

void CLogFileBuffer::StartReading(uint64_t limit)
{
    Sync();
    m_start = m_file.CFile::GetPosition();
    m_pos = m_end = 0;
    m_limit = limit;
    m_mode = Mode::read;
}

bool CLogFileBuffer::Fill(size_t count)
{
    if (m_pos > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_end - m_pos);
        m_start += m_pos;
        m_end -= m_pos;
        m_pos = 0;
    }
    while (m_end < count) {
        const uint64_t fileAt = m_start + m_end;
        const uint64_t allowed = m_limit > fileAt ? m_limit - fileAt : 0;
        const auto room = static_cast<unsigned>(std::min<uint64_t>(m_buffer.size() - m_end, allowed));
        const unsigned got = room > 0 ? m_file.CFile::Read(m_buffer.data() + m_end, room) : 0;
        if (got == 0)
            return false;
        m_end += got;
    }
    return true;
}

const uint8_t* CLogFileBuffer::PeekBeyondHeld(size_t count)
{
    if (count > m_buffer.size() || count > Left() || !Fill(count))
        return nullptr;
    return m_buffer.data() + m_pos;
}

void CLogFileBuffer::StartWriting()
{
    Sync();
    m_start = m_file.CFile::GetPosition();
    m_pos = m_end = 0;
    m_mode = Mode::write;
}

void CLogFileBuffer::Put(const void* bytes, size_t count)
{
    if (count <= m_buffer.size()) {
        std::memcpy(Append(count), bytes, count);
        return;
    }
    if (m_end > 0)
        WriteHeld();
    try {
        m_start += count;
        m_file.CFile::Write(bytes, static_cast<unsigned>(count));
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
        m_end = 0;
        m_start += held;
        m_file.CFile::Write(m_buffer.data(), static_cast<unsigned>(held));
    } catch (...) {
        m_mode = Mode::idle;
        throw;
    }
}

void CLogFileBuffer::Sync()
{
    const Mode mode = m_mode;
    m_mode = Mode::idle;
    if (mode == Mode::write && m_end > 0)
        m_file.CFile::Write(m_buffer.data(), static_cast<unsigned>(m_end));
    else if (mode == Mode::read && m_pos != m_end)
        m_file.CFile::Seek(static_cast<int64_t>(m_start + m_pos), CFile::begin);
}
