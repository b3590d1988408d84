/*
 * Moves bytes between a CFile and one buffer, in the direction fixed at construction. When
 * storing, m_pos counts the bytes waiting for Flush; when loading, the unread bytes lie between
 * m_pos and m_end, and m_filePos tells where the file stands behind them. Each step that moves the
 * file while loading first forgets that position and sets it again only after success, so an
 * exception makes the next call ask the file. The typed and string functions are built on Read and
 * Write. The archive does not own the file, which must outlive it.
 */
#include "CArchive.h"

#include "CArchiveException.h"
#include "CFile.h"
#include "CTextCodec.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

static_assert(std::endian::native == std::endian::little, "the stored formats are little-endian");

namespace {
constexpr unsigned kPage = 4096;
// Smaller read-aheads serve headers and short files: alignment would only cost memory there.
constexpr unsigned kAlignedFrom = 16 * 1024;

char* AllocateBuffer(unsigned home, unsigned size)
{
    const size_t alignment = home != 0 ? kPage : alignof(std::max_align_t);
    // aligned_alloc wants a multiple of the alignment: with home 4096 and size 20000, 24096 is
    // rounded up to 24576.
    const size_t bytes = (size_t{home} + size + alignment - 1) / alignment * alignment;
    auto* buffer = static_cast<char*>(std::aligned_alloc(alignment, bytes));
    if (!buffer)
        throw std::bad_alloc();
    return buffer;
}
} // namespace

void CArchive::FreeBytes::operator()(char* bytes) const
{
    std::free(bytes);
}

// The initialisers build on each other, so the members must stay declared in this order: m_size
// decides m_home, and both size the buffer.
CArchive::CArchive(CFile* file, Mode mode, unsigned bufferSize)
    : m_file(file), m_mode(mode), m_size(std::max(bufferSize, 64u)),
      m_home(mode == load && m_size >= kAlignedFrom ? kPage : 0), m_buffer(AllocateBuffer(m_home, m_size))
{
}

// Only a storing archive flushes here. A loading one leaves the file behind its read-ahead unless
// Flush was called before.
CArchive::~CArchive()
{
    try {
        if (m_mode == store)
            Flush();
    } catch (...) {
        // a destructor must not throw; callers that care call Flush themselves
    }
}

uint64_t CArchive::FilePosition() const
{
    if (!m_filePosKnown) {
        m_filePos = m_file->GetPosition();
        m_filePosKnown = true;
    }
    return m_filePos;
}

// Call this only with a drained buffer, as unread bytes would be dropped. False means the file
// gave nothing more.
bool CArchive::Fill()
{
    const uint64_t at = FilePosition();
    m_pos = m_end = m_home;
    ForgetFilePosition(); // until the read has returned
    m_end += m_file->Read(m_buffer.get() + m_home, m_size);
    m_filePos = at + (m_end - m_home);
    m_filePosKnown = true;
    return m_end > m_home;
}

unsigned CArchive::Read(void* buffer, unsigned count)
{
    if (m_mode != load)
        throw CArchiveException(CArchiveException::writeOnly, "reading from a storing archive");
    char* out = static_cast<char*>(buffer);
    unsigned done = 0;
    while (done < count) {
        if (m_pos == m_end) {
            // Large reads go straight to the file once the buffer is drained.
            if (count - done >= m_size) {
                // With a 4096-byte buffer holding 10 unread bytes, Read(5000) copies those 10 and
                // gets the other 4990 from here. One file read is made, and a short one ends the
                // call.
                const uint64_t at = FilePosition();
                ForgetFilePosition();
                unsigned got = m_file->Read(out + done, count - done);
                m_filePos = at + got;
                m_filePosKnown = true;
                done += got;
                break;
            }
            if (!Fill())
                break;
        }
        const unsigned n = std::min(count - done, m_end - m_pos);
        std::memcpy(out + done, m_buffer.get() + m_pos, n);
        m_pos += n;
        done += n;
    }
    return done;
}

// Slow path of Take. When the file ends too early the bytes already gathered stay unread in the
// buffer, so a later Read still gets them.
const uint8_t* CArchive::TakeRefilled(unsigned count)
{
    if (m_mode != load)
        throw CArchiveException(CArchiveException::writeOnly, "reading from a storing archive");
    if (count > m_size)
        return nullptr;
    if (m_end - m_pos < count) {
        // What is left moves in front of the home offset (or to the front when it is longer)
        // and the file fills the room behind it.
        const unsigned rest = m_end - m_pos;
        // With home 4096 and 100 bytes left, they move to 3996 and the file is read to 4096.
        // Without a home offset the rest goes to the front.
        const unsigned front = rest <= m_home ? m_home - rest : 0;
        std::memmove(m_buffer.get() + front, m_buffer.get() + m_pos, rest);
        const uint64_t at = FilePosition();
        ForgetFilePosition(); // until the reads have returned
        m_pos = front;
        m_end = front + rest;
        const unsigned capacity = m_home + m_size;
        // Fills the whole buffer rather than just count bytes, and repeats short reads until the
        // file gives nothing.
        while (m_end < capacity) {
            const unsigned got = m_file->Read(m_buffer.get() + m_end, capacity - m_end);
            if (got == 0)
                break;
            m_end += got;
        }
        m_filePos = at + (m_end - front - rest);
        m_filePosKnown = true;
        if (m_end - m_pos < count)
            return nullptr;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(m_buffer.get() + m_pos);
    m_pos += count;
    return bytes;
}

void CArchive::Write(const void* buffer, unsigned count)
{
    if (m_mode != store)
        throw CArchiveException(CArchiveException::readOnly, "writing to a loading archive");
    const char* in = static_cast<const char*>(buffer);
    if (count >= m_size) {
        // What is buffered comes first in the file, so it must go out before the direct write.
        Flush();
        m_file->Write(in, count);
        return;
    }
    if (m_pos + count > m_size)
        Flush();
    std::memcpy(m_buffer.get() + m_pos, in, count);
    m_pos += count;
}

bool CArchive::Skip(uint64_t count)
{
    if (m_mode != load)
        throw CArchiveException(CArchiveException::writeOnly, "skipping in a storing archive");
    const uint64_t inBuffer = m_end - m_pos;
    if (count <= inBuffer) {
        m_pos += static_cast<unsigned>(count);
        return true;
    }
    // Taken before the buffer is emptied, because Tell subtracts the unread bytes.
    const uint64_t at = Tell();
    const uint64_t length = m_file->GetLength();
    m_pos = m_end = 0;
    ForgetFilePosition();
    // Comparing at with length first keeps the unsigned subtraction from wrapping when the
    // position is already past the end.
    if (at > length || count > length - at) {
        m_file->SeekToEnd();
        return false;
    }
    m_file->Seek(static_cast<int64_t>(at + count), CFile::begin);
    return true;
}

bool CArchive::HasBytes(uint64_t count) const
{
    if (m_mode != load)
        throw CArchiveException(CArchiveException::writeOnly, "measuring a storing archive");
    if (count <= m_end - m_pos)
        return true;
    const uint64_t length = m_file->GetLength();
    const uint64_t at = Tell();
    return at <= length && count <= length - at;
}

void CArchive::Flush()
{
    if (m_mode == store) {
        if (m_pos > 0)
            m_file->Write(m_buffer.get(), m_pos);
        m_pos = 0;
    } else {
        // Give the read-ahead back so the file's position is the archive's.
        if (m_end > m_pos) {
            ForgetFilePosition();
            m_file->Seek(-static_cast<int64_t>(m_end - m_pos), CFile::current);
        }
        m_pos = m_end = 0;
    }
}

void CArchive::Close()
{
    Flush();
}

uint64_t CArchive::TellAsked() const
{
    if (m_mode == store)
        return m_file->GetPosition() + m_pos;
    // Before the first read the file may still be moved: it is asked, not counted.
    const uint64_t filePos = m_filePosKnown ? m_filePos : m_file->GetPosition();
    // With the file at 8192 and 100 bytes unread, the archive stands at 8092.
    return filePos - (m_end - m_pos);
}

void CArchive::WriteLE(const void* value, unsigned size)
{
    Write(value, size);
}

void CArchive::ReadExact(void* buffer, unsigned count)
{
    if (Read(buffer, count) != count)
        throw CArchiveException(CArchiveException::endOfFile, "unexpected end of file in " + m_file->GetFilePath());
}

void CArchive::ReadLE(void* value, unsigned size)
{
    ReadExact(value, size);
}

std::string CArchive::EncodeString(const std::string& text)
{
    std::string out;
    const uint64_t n = text.size();
    auto put = [&out](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // Length 254 is stored as FE, 255 as FF FF 00, and 65534 as FF FF FF followed by four bytes.
    // 0xFFFE never appears in the 16-bit slot as a length because it is the UTF-16 tag.
    if (n < 0xFF) {
        put(n, 1);
    } else if (n < 0xFFFE) {
        put(0xFF, 1);
        put(n, 2);
    } else {
        put(0xFF, 1);
        put(0xFFFF, 2);
        put(n, 4);
    }
    out += text;
    return out;
}

void CArchive::WriteString(const std::string& text)
{
    if (text.size() > 0xFFFFFFFFull)
        throw CArchiveException(CArchiveException::badSchema, "text too long for an archive string");
    const std::string bytes = EncodeString(text);
    Write(bytes.data(), static_cast<unsigned>(bytes.size()));
}

bool CArchive::ReadCount(uint64_t& count)
{
    uint8_t b = 0;
    *this >> b;
    if (b < 0xFF) {
        count = b;
        return true;
    }
    uint16_t w = 0;
    *this >> w;
    if (w == 0xFFFE)
        return false;
    if (w < 0xFFFE) {
        count = w;
        return true;
    }
    uint32_t d = 0;
    *this >> d;
    count = d;
    return true;
}

std::string CArchive::ReadString()
{
    uint64_t n = 0;
    bool wide = false;
    // FF FE FF 03 announces three 16-bit units, so six bytes follow. A second tag in place of the
    // length is an error.
    if (!ReadCount(n)) {
        // The UTF-16 tag: the real length follows by the same rule, in 16-bit units.
        wide = true;
        if (!ReadCount(n))
            throw CArchiveException(CArchiveException::badSchema, "bad string tag in " + m_file->GetFilePath());
    }
    const uint64_t bytes = wide ? n * 2 : n;
    // Never trust a length before checking it against what is left of the file.
    if (!HasBytes(bytes))
        throw CArchiveException(CArchiveException::endOfFile, "string longer than the rest of " + m_file->GetFilePath());
    std::string raw(static_cast<size_t>(bytes), '\0');
    ReadExact(raw.data(), static_cast<unsigned>(bytes));
    return wide ? CTextCodec::Utf16LEBytesToUtf8(raw) : raw;
}
