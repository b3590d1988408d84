#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

class CFile;
class CFileIoThread;

// Read-ahead or write-behind for the record-at-a-time traffic of a log, over the file's
// descriptor (pread/pwrite at the buffer's own offsets). Reading never goes past a limit: a
// reader of a log reads nothing at or beyond its header. Before any other operation on the
// file, Sync puts the file where the buffer's user stands and leaves the buffer idle.
//
// Streaming: once a reading or writing run has gone through a whole buffer, the next pieces
// (kStreamPiece) are read or written on threads of the buffer's own (CFileIoThread) while the
// user works on another buffer. A reader keeps kReadAhead pieces asked for, alternate pieces on
// kReadThreads threads where the process may run on more processors than that (else on one),
// so that the threads read on while the user takes a piece and the user seldom waits; a writer
// hands over one buffer to the first thread while it fills the other. Sync and Drop wait for
// the pieces under way and drop reads ahead; Drop also stops the threads. A failed background
// write surfaces as the CFileException of the next Append, Put or Sync.
//
// One thread uses a buffer at a time.
class CLogFileBuffer {
public:
    // Large enough for the biggest record (49 bytes and 65536 data bytes) in one piece.
    static constexpr size_t kDefaultSize = 256 * 1024;
    static constexpr size_t kStreamPiece = 1024 * 1024;
    // The kernel's copy into a piece costs twice as much when the host gives the reading thread
    // a processor that shares no cache with the user's; two threads copying at once keep ahead
    // of the user wherever they run, given a processor each beside the user's.
    static constexpr size_t kReadThreads = 2;
    static constexpr size_t kReadAhead = 2 * kReadThreads;

    explicit CLogFileBuffer(CFile& file, size_t size = kDefaultSize);
    ~CLogFileBuffer();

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
    // The bytes held from the reading position (0 unless reading) and where they start: a
    // check with no call, for a caller's fast path that falls back to Peek.
    size_t HeldBytes() const { return m_mode == Mode::read ? m_end - m_pos : 0; }
    const uint8_t* Next() const { return m_buffer.data() + m_pos; }

    // Writing at the file's position.
    void StartWriting();
    void Put(const void* bytes, size_t count);
    // Room for count bytes (at most the buffer's size) that the caller fills at once; they
    // count as written.
    uint8_t* Append(size_t count);

    // Writes what is buffered, or gives the read-ahead back; then idle.
    void Sync();
    // Idle without writing what is buffered (the file is gone or broken).
    void Drop();

private:
    // Bytes left as they come: every byte is read or filled before it is used, and clearing a
    // reader's pieces would only be read over.
    struct Bytes {
        std::unique_ptr<uint8_t[]> held;
        size_t count = 0;
        uint8_t* data() const { return held.get(); }
        size_t size() const { return count; }
        // count bytes, the first keep of them as they were.
        void Resize(size_t newCount, size_t keep);
    };

    enum class Mode { idle, read, write };
    bool Fill(size_t count);
    bool TakeReadAhead(size_t count);
    void StartReadAhead();
    void DropReadAhead();
    void StartStreaming();
    const uint8_t* PeekBeyondHeld(size_t count);
    void WriteHeld();
    void WaitQuietly();
    unsigned ReadAt(uint64_t offset, uint8_t* into, size_t count);
    void WriteAt(uint64_t offset, const uint8_t* bytes, size_t count);

    CFile& m_file;
    const size_t m_size;         // the buffer's size when not streaming; a record fits
    Bytes m_buffer;
    Bytes m_spare; // streaming writer: the piece under way on the thread
    // Streaming reader: the pieces asked for, in file order from m_aheadFirst, each read
    // behind room for the unread rest of the one before; the piece in m_ahead[i] is read on
    // m_io[i % m_readThreads].
    struct Ahead {
        Bytes buffer;
        uint64_t at = 0;
        size_t count = 0;
    };
    Ahead m_ahead[kReadAhead];
    size_t m_readThreads = 1; // this run's
    size_t m_aheadFirst = 0;
    size_t m_aheadCount = 0;
    Mode m_mode = Mode::idle;
    uint64_t m_start = 0; // file offset of the buffer's first byte (modulo 2^64)
    size_t m_pos = 0;     // reading: next byte
    size_t m_end = 0;     // bytes held
    uint64_t m_limit = 0;
    unsigned m_pieces = 0;     // fills or writes of this run
    bool m_streaming = false;  // this run
    uint64_t m_aheadAt = 0;    // where the next piece asked for starts
    // Last: stopped before the buffers go. The first also writes.
    std::array<std::unique_ptr<CFileIoThread>, kReadThreads> m_io;
};
