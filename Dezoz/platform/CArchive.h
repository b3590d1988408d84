#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

class CFile;

// A buffered little-endian archive over a CFile, storing or loading.
//
// Typed reads (operator>>) throw CArchiveException(endOfFile) when the file ends inside the
// value; Read returns what is there. Using the archive in the wrong direction throws too.
// The file's position is the archive's only after Flush (storing) or before the first read.
// A loading archive learns the file's position at its first read and counts it from then on,
// so Tell costs no system call per record.
class CArchive {
public:
    enum Mode { store = 0, load = 1 };

    CArchive(CFile* file, Mode mode, unsigned bufferSize = 4096);
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsStoring() const { return m_mode == store; }
    bool IsLoading() const { return m_mode == load; }
    CFile* GetFile() const { return m_file; }

    unsigned Read(void* buffer, unsigned count);
    // Loading: the next count bytes inside the read-ahead, taken as read without a copy; valid
    // until the next call on the archive. Null, taking nothing, when count is larger than the
    // read-ahead or the file ends first.
    // Inline while the read-ahead holds the bytes: a record reader takes millions.
    const uint8_t* Take(unsigned count)
    {
        if (m_mode == load && m_end - m_pos >= count) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(m_buffer.get() + m_pos);
            m_pos += count;
            return bytes;
        }
        return TakeRefilled(count);
    }
    // Loading: the bytes the read-ahead holds; a Take of at most this many moves nothing.
    unsigned Buffered() const { return m_mode == load ? m_end - m_pos : 0; }
    // Loading: the first of the Buffered() bytes, left in place, and taking count of them
    // (at most Buffered()). Together a Take whose size is told by the bytes themselves.
    const uint8_t* Peek() const { return reinterpret_cast<const uint8_t*>(m_buffer.get() + m_pos); }
    void Advance(unsigned count) { m_pos += count; }
    void Write(const void* buffer, unsigned count);
    // Skips count bytes when loading; false when the file ends first.
    bool Skip(uint64_t count);
    // True when at least count more bytes can be read (loading). Asks the file only when the
    // read-ahead holds fewer, so a length field can be checked before anything is allocated.
    bool HasBytes(uint64_t count) const;
    // Writes what is buffered to the file (storing); drops the read-ahead (loading).
    void Flush();
    // Flushes; the archive stays usable.
    void Close();
    // Where the next byte is read from or written to, in the file.
    uint64_t Tell() const
    {
        // Loading, the position is counted: no system call per record.
        if (m_mode == load && m_filePosKnown)
            return m_filePos - (m_end - m_pos);
        return TellAsked();
    }

    template <typename T>
        requires std::is_arithmetic_v<T>
    CArchive& operator<<(T value)
    {
        WriteLE(&value, sizeof value);
        return *this;
    }
    template <typename T>
        requires std::is_arithmetic_v<T>
    CArchive& operator>>(T& value)
    {
        ReadLE(&value, sizeof value);
        return *this;
    }

    // Archive strings: a 1-, 3- or 7-byte length prefix, then 8-bit text. Loading also takes the
    // UTF-16-tagged form and converts it to UTF-8.
    void WriteString(const std::string& text);
    std::string ReadString();
    static std::string EncodeString(const std::string& text);

private:
    const uint8_t* TakeRefilled(unsigned count);
    uint64_t TellAsked() const;
    void WriteLE(const void* value, unsigned size);
    void ReadLE(void* value, unsigned size);
    void ReadExact(void* buffer, unsigned count);
    // The length rule shared by both forms; false for the UTF-16 tag (0xFFFE in the 16-bit slot).
    bool ReadCount(uint64_t& count);
    bool Fill();
    // Loading: where the file stands, asked of it once and then counted.
    uint64_t FilePosition() const;
    void ForgetFilePosition() const { m_filePosKnown = false; }

    struct FreeBytes {
        void operator()(char* bytes) const;
    };

    CFile* m_file;
    Mode m_mode;
    // Left uninitialised: a header read makes an archive for a few dozen bytes.
    unsigned m_size;
    // Loading with a large read-ahead: the file is read into the buffer from this page-aligned
    // offset, and the unread rest of the last read is moved in front of it, so the kernel
    // copies to an aligned address (about a fifth faster than to an unaligned one).
    unsigned m_home;
    std::unique_ptr<char, FreeBytes> m_buffer; // m_home + m_size bytes
    unsigned m_pos = 0;   // next byte in the buffer
    unsigned m_end = 0;   // end of valid bytes (loading)
    mutable uint64_t m_filePos = 0; // the file's position behind the read-ahead (loading)
    mutable bool m_filePosKnown = false;
};
