#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

class CFile;

// Reads a file from its position to its end in blocks on a thread of its own, a few blocks
// ahead of the thread that looks at them, so that this one spends no time in the kernel's copy.
// Each block has room in front of its bytes for the unlooked-at end of the block before (a
// record begun there), so what is handed out always lies in one piece.
//
// Threading: construction, Next and destruction on one thread; the reading thread (named as
// given) only reads the file, which nobody else uses meanwhile. The destructor stops and joins
// it; the file's position is then anywhere past what Next handed out.
class CReadAhead {
public:
    static constexpr size_t kDefaultBlockBytes = size_t{1} << 20;
    static constexpr size_t kBlocks = 4;

    // carryRoom: the most bytes Next may be asked to keep from one block to the next;
    // blockBytes: bytes read at a time.
    CReadAhead(CFile& file, size_t carryRoom, const std::string& threadName,
               size_t blockBytes = kDefaultBlockBytes);
    ~CReadAhead();
    CReadAhead(const CReadAhead&) = delete;
    CReadAhead& operator=(const CReadAhead&) = delete;

    // The next bytes of the file, after the held (at most carryRoom) bytes at rest, which are
    // the end of what the last call gave and are moved in front of them; the block before is
    // given back. Exactly the held bytes once the file has ended. Throws what the read threw,
    // where the file's bytes stop.
    std::span<const uint8_t> Next(const uint8_t* rest, size_t held);

private:
    struct Block {
        std::unique_ptr<uint8_t[]> bytes; // carry room, then up to m_blockBytes read
        size_t size = 0;
        bool last = false; // the file ended (or failed) in this block
        std::exception_ptr error;
    };

    void Serve(const std::string& threadName);

    CFile& m_file;
    const size_t m_carryRoom;
    const size_t m_blockBytes;
    Block m_blocks[kBlocks];
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Under the mutex: blocks read so far, and blocks the looking thread gave back.
    uint64_t m_read = 0;
    uint64_t m_returned = 0;
    bool m_quit = false;
    // The looking thread's own.
    uint64_t m_taken = 0;
    bool m_ended = false;
    std::thread m_thread;
};
