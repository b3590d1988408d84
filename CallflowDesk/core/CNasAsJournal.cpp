/*
 * Serialises NAS/AS rows into a memory buffer and moves that buffer to an unnamed scratch file in
 * large writes, then parses the rows back on request. Append fills the buffer and WriteBuffer
 * empties it at the file's end, while Read first flushes what is buffered and then walks the file
 * from offset 0 through RecordReader. The mutex covers the buffer, the counters and the file's
 * end. Parsing runs without it, up to a size noted under the lock. A failed write goes through
 * Fail, whose stored error turns later Appends into no-ops.
 */
#include "CNasAsJournal.h"

#include "CNasAsRows.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string_view>
#include <unistd.h>

namespace {

constexpr size_t kWriteAt = 64 * 1024;
constexpr size_t kReadChunk = 1 << 20;

void PutU32(std::string& out, uint32_t value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The length comes first, so a text may hold any bytes and an empty one costs just four; "abc"
// takes 4 + 3 = 7 bytes. The length has 32 bits, so a text must stay below 4 GiB.
void PutText(std::string& out, std::string_view text)
{
    PutU32(out, static_cast<uint32_t>(text.size()));
    out += text;
}

// Reads records from the file in chunks; a record may cross a chunk's end.
class RecordReader {
public:
    RecordReader(int fd, uint64_t size) : m_fd(fd), m_size(size) {}

    // The next row's texts, which last until the next call.
    struct Texts {
        uint32_t color = 0;
        std::string index, ueTime, message, pcTime;
    };
    bool Next(Texts& row, std::string& reason)
    {
        // The fields carry no tags, so this order must match the one in CNasAsJournal::Append. The
        // && chain runs left to right and stops at the first field that cannot be read.
        return U32(row.color, reason) && Text(row.index, reason) && Text(row.ueTime, reason) &&
               Text(row.message, reason) && Text(row.pcTime, reason);
    }

private:
    // Makes at least the given number of unread bytes available from m_at on, reading more chunks
    // until they fit. Consumed bytes are erased first, so memory stays near one chunk unless a
    // single text is larger.
    bool Need(size_t bytes, std::string& reason)
    {
        while (m_chunk.size() - m_at < bytes) {
            m_chunk.erase(0, m_at);
            m_at = 0;
            // Capped by the size given to the constructor, so bytes appended to the file meanwhile
            // are not looked at.
            const size_t want = static_cast<size_t>(std::min<uint64_t>(kReadChunk, m_size - m_read));
            if (want == 0) {
                reason = "the scratch file ends inside a row";
                return false;
            }
            const size_t had = m_chunk.size();
            m_chunk.resize(had + want);
            const ssize_t got = pread(m_fd, m_chunk.data() + had, want, static_cast<off_t>(m_read));
            if (got <= 0) {
                reason = std::string("reading the scratch file failed: ") + (got < 0 ? std::strerror(errno) : "it is short");
                return false;
            }
            // A short read keeps only the bytes that came; the loop then asks for the rest.
            m_chunk.resize(had + static_cast<size_t>(got));
            m_read += static_cast<uint64_t>(got);
        }
        return true;
    }
    bool U32(uint32_t& value, std::string& reason)
    {
        if (!Need(sizeof value, reason))
            return false;
        std::memcpy(&value, m_chunk.data() + m_at, sizeof value);
        m_at += sizeof value;
        return true;
    }
    bool Text(std::string& text, std::string& reason)
    {
        uint32_t size = 0;
        if (!U32(size, reason) || !Need(size, reason))
            return false;
        text.assign(m_chunk, m_at, size);
        m_at += size;
        return true;
    }

    int m_fd;
    uint64_t m_size;
    uint64_t m_read = 0;
    std::string m_chunk;
    size_t m_at = 0;
};

} // namespace

CNasAsJournal::CNasAsJournal() = default;

CNasAsJournal::~CNasAsJournal()
{
    if (m_fd >= 0)
        close(m_fd);
}

void CNasAsJournal::Append(const NasAsRow& row)
{
    std::lock_guard lock(m_mutex);
    if (!m_error.empty())
        return;
    // RecordReader::Next reads the fields back in exactly this order.
    PutU32(m_buffer, row.Color());
    PutText(m_buffer, row.Index());
    PutText(m_buffer, row.UeTime());
    PutText(m_buffer, row.Message());
    PutText(m_buffer, row.PcTime());
    ++m_rows;
    ++m_bufferRows;
    if (m_buffer.size() >= kWriteAt)
        WriteBuffer();
}

bool CNasAsJournal::Read(size_t count, const std::function<void(const NasAsRow&)>& each, std::string& reason)
{
    uint64_t size = 0;
    size_t kept = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_buffer.empty())
            WriteBuffer(); // a failure leaves the rows written before it readable
        // Taken after the flush, because a failing WriteBuffer lowers m_rows. With count 10 and 7
        // rows kept, seven rows are handed over, and the result is still false with the reason set
        // here.
        kept = std::min(count, m_rows);
        if (kept < count)
            reason = m_error.empty() ? "the earlier rows were not kept" : m_error;
        size = m_size;
    }
    // Rows before the size read here are never written again: the file is read unlocked.
    RecordReader reader(m_fd, size);
    RecordReader::Texts texts;
    for (size_t i = 0; i < kept; ++i) {
        if (!reader.Next(texts, reason))
            return false;
        each(NasAsRow(NasAsRow::kNoMessageId, texts.index, texts.ueTime, texts.message, texts.color, texts.pcTime, ""));
    }
    return kept == count;
}

bool CNasAsJournal::Open()
{
    if (m_fd >= 0)
        return true;
    std::FILE* file = std::tmpfile();
    if (!file)
        return Fail("cannot make a scratch file");
    m_fd = dup(fileno(file));
    std::fclose(file); // the dup keeps the unnamed file
    return m_fd >= 0 || Fail("cannot make a scratch file");
}

bool CNasAsJournal::WriteBuffer()
{
    if (!Open())
        return false;
    size_t done = 0;
    while (done < m_buffer.size()) {
        // A write may take only part of the buffer, so each round goes on at m_size + done. The
        // explicit offset leaves no file position for a reader to disturb.
        const ssize_t wrote =
            pwrite(m_fd, m_buffer.data() + done, m_buffer.size() - done, static_cast<off_t>(m_size + done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return Fail("writing the scratch file failed");
        done += static_cast<size_t>(wrote);
    }
    // Moves only once the whole buffer is in the file. After a failure halfway, the partial bytes
    // lie past m_size and no reader reaches them.
    m_size += done;
    m_buffer.clear();
    m_bufferRows = 0;
    return true;
}

bool CNasAsJournal::Fail(const std::string& what)
{
    // Taken before anything else here can change errno.
    const std::string why = std::strerror(errno);
    // The buffered rows are lost with the file's end: only those written count.
    m_rows -= m_bufferRows;
    m_bufferRows = 0;
    m_buffer.clear();
    // Uses the lowered count: with 1000 rows of which 40 were buffered, the text says 960. Being
    // non-empty, it also stops further Appends.
    m_error = "only the first " + std::to_string(m_rows) + " earlier rows were kept: " + what + " (" + why + ")";
    return false;
}
