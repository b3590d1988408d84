#pragma once
#include <cstdint>
#include <string>

// A binary file with Windows-style open modes and sharing rules.
//
// Sharing is enforced between every two handles, in this process or another, with
// open-file-description locks: a handle opened with shareDenyWrite makes another handle's
// open for writing fail, and an open for writing fails while such a handle exists.
// Read, Write, Seek and SetLength throw CFileException on an I/O error; Read returns fewer
// bytes than asked only at the end of the file.
// Only regular files open: a FIFO, a device or a folder is refused without waiting for the
// other end (the open does not block).
class CFile {
public:
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000, // as on the platform it comes from: exclusive
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    struct OpenError {
        int error = 0;          // errno, or EBUSY for a sharing violation
        bool sharingViolation = false;
        std::string text;
    };

    CFile() = default;
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    virtual bool Open(const std::string& path, unsigned flags, OpenError* error = nullptr);
    // open(2) that never blocks and takes regular files only (O_NONBLOCK is cleared again):
    // the descriptor, or -1 with errno set (EINVAL for a file of another kind) and *why, when
    // given, saying "<path>: <reason>".
    static int OpenRegular(const std::string& path, int oflags, unsigned mode = 0644, std::string* why = nullptr);
    // "a folder", "a FIFO", "a device", "a socket", "a special file": what a file that is not
    // regular is, for messages.
    static const char* KindOf(unsigned mode);
    virtual void Close();
    virtual unsigned Read(void* buffer, unsigned count);
    virtual void Write(const void* buffer, unsigned count);
    virtual uint64_t Seek(int64_t offset, SeekPosition from);
    virtual uint64_t GetPosition() const;
    virtual uint64_t GetLength() const;
    virtual void SetLength(uint64_t length);
    // Pushes written data to stable storage.
    virtual void Flush();

    uint64_t SeekToBegin() { return Seek(0, begin); }
    uint64_t SeekToEnd() { return Seek(0, end); }
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& GetFilePath() const { return m_path; }
    unsigned GetOpenFlags() const { return m_flags; }
    int Handle() const { return m_fd; }
    // True while another handle, in this process or another, denies writing: a writer holds
    // the file. This handle's own sharing does not count.
    bool OthersDenyWrite() const;

private:
    bool TakeShareLocks(unsigned flags, OpenError* error);
    // Empties the open file; false when that failed.
    bool TruncateIfNotEmpty();
    [[noreturn]] void Fail(const char* what) const;

    int m_fd = -1;
    int m_lockFd = -1; // read-only handle that carries the sharing locks (read locks need read access)
    unsigned m_flags = 0;
    std::string m_path;
};
