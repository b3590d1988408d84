#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class CFile;

// Read-ahead or write-behind for the record-at-a-time traffic of a log, over the file's
// plain (base class) reads and writes. Reading never goes past a limit: a reader of a log
// reads nothing at or beyond its header. Before any other operation on the file, Sync puts
// the file where the buffer's user stands and leaves the buffer idle.
class CLogFileBuffer {
public:
    // Large enough for the biggest record (49 bytes and 65536 data bytes) in one piece.
    static constexpr size_t kDefaultSize = 256 * 1024;

    explicit CLogFileBuffer(CFile& file, size_t size = kDefaultSize);

    bool Reading() const { return m_mode == Mode::read; }
    bool Writing() const { return m_mode == Mode::write; }
    // Where the user stands in the file; only while reading or writing.
    uint64_t Position() const { return m_start + (m_mode == Mode::read ? m_pos : m_end); }

    // Reading from the file's position up to limit.
    void StartReading(uint64_t limit);
    uint64_t Left() const { return m_limit > Position() ? m_limit - Position() : 0; }
    // The next count bytes (at most the buffer's size and Left()), without taking them; null
    // when the file ends before them. Inline: a record walk peeks twice a record, and what is
    // held never passes the limit, so held bytes are the whole check.
    const uint8_t* Peek(size_t count)
    {
        return m_end - m_pos >= count ? m_buffer.data() + m_pos : PeekBeyondHeld(count);
    }
    void Advance(size_t count) { m_pos += count; }

    // Writing at the file's position.
    void StartWriting();
    void Put(const void* bytes, size_t count);
    // Room for count bytes (at most the buffer's size) that the caller fills at once; they
    // count as written.
    uint8_t* Append(size_t count);

    // Writes what is buffered, or gives the read-ahead back; then idle.
    void Sync();
    // Idle without writing what is buffered (the file is gone or broken).
    void Drop() { m_mode = Mode::idle; }

private:
    enum class Mode { idle, read, write };
    bool Fill(size_t count);
    const uint8_t* PeekBeyondHeld(size_t count);
    void WriteHeld();

    CFile& m_file;
    std::vector<uint8_t> m_buffer;
    Mode m_mode = Mode::idle;
    uint64_t m_start = 0; // file offset of the buffer's first byte
    size_t m_pos = 0;     // reading: next byte
    size_t m_end = 0;     // bytes held
    uint64_t m_limit = 0;
};
