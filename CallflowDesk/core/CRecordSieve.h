#pragma once
#include "trace/decode/CRecordPeek.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class COmnitraceFile;

// Reads a saved log's records from the file's position up to its header and sorts them, block by
// block, up to kBlocks blocks ahead of the thread that takes them: the records a check keeps, and
// what breaks the walk (a record that is not sound, a log cut inside a record). One thread reads
// the file (the kernel's copy), another sorts what it read, so the taking thread neither waits for
// the copy nor looks at the records the check turns down. Each block has room in front of its bytes
// for a record begun in the block before, so a record handed out always lies in one piece.
//
// Threading: construction, Next and destruction on the taking thread. The reading thread
// (named as given, with "Read" after it) alone uses the file meanwhile; the sorting thread
// (named as given) calls the check and atBlock (before each block's records); the stop flag is
// read on all three. The destructor stops and joins both.
class CRecordSieve {
public:
    static constexpr size_t kDefaultBlockBytes = size_t{1} << 20;
    // Blocks on their way: the taking thread eats a block in about a quarter of a millisecond,
    // and on a busy machine the two threads before it wait milliseconds for a processor at a
    // time. Beside one spinning thread per core the taking thread waited for them 0.25 to 0.7 s
    // per GiB with 16, about 0.1 s with 64.
    static constexpr size_t kBlocks = 64;

    using Check = std::function<bool(const CRecordPeek&)>;

    // What a block holds, in log order: the records kept, and the events among them.
    struct Event {
        enum Kind : uint8_t { kBroken, kCutShort };
        Kind kind = kBroken;
        size_t beforeKept = 0; // the number of kept records of the block before it
        uint32_t at = 0;       // kBroken: the record's offset in the block's bytes
        uint64_t number = 0;   // kBroken: the running number; kCutShort: the last record's
        uint64_t position = 0; // kCutShort: where the cut record begins in the file
    };
    struct Block {
        const uint8_t* bytes = nullptr;
        const uint32_t* kept = nullptr; // offsets of the kept records
        size_t keptCount = 0;
        std::vector<Event> events;
        bool last = false; // nothing follows
    };

    CRecordSieve(COmnitraceFile& file, const std::atomic<bool>& stop, Check check, std::function<void()> atBlock,
                 const std::string& threadName, size_t blockBytes = kDefaultBlockBytes);
    ~CRecordSieve();
    CRecordSieve(const CRecordSieve&) = delete;
    CRecordSieve& operator=(const CRecordSieve&) = delete;

    // The next block; the block before is given back. Throws what the file's read threw,
    // once the records before the failed read have been handed out.
    const Block& Next();

private:
    struct Slot {
        std::unique_ptr<uint8_t[]> bytes; // carry room, then up to m_blockBytes read
        std::unique_ptr<uint32_t[]> kept; // room for as many records as the bytes can hold
        Block block;
        // The reading thread's, handed over with m_read: bytes read, whether the file ended
        // there, what the read threw.
        size_t got = 0;
        bool ended = false;
        std::exception_ptr error;
    };

    void Read(const std::string& threadName);
    void Serve(const std::string& threadName);
    // Sorts the records of the slot's bytes from start on; the bytes of a record it holds only
    // in part are left for the next block (their count is returned). False: the walk ended.
    bool Sort(Slot& slot, const uint8_t* start, size_t held, bool fileEnded, size_t& rest);

    COmnitraceFile& m_file;
    const std::atomic<bool>& m_stop;
    const Check m_check;
    const std::function<void()> m_atBlock;
    const size_t m_blockBytes;
    Slot m_slots[kBlocks];

    // Counts every change of the state below up, after it is made under the mutex; a thread
    // waits for the count to change. Not a condition variable: glibc's notify may wait until
    // threads woken before have run, which on a busy machine held the taking thread for
    // milliseconds at a time.
    void Changed();
    template <typename Ready> void WaitFor(std::unique_lock<std::mutex>& lock, Ready ready);

    std::mutex m_mutex;
    std::atomic<uint32_t> m_changed{0};
    // Under the mutex: blocks read and sorted so far, blocks the taking thread gave back,
    // whether the sorting has ended.
    uint64_t m_read = 0;
    uint64_t m_sorted = 0;
    uint64_t m_returned = 0;
    bool m_sortEnded = false;
    bool m_quit = false;
    // The taking thread's own.
    uint64_t m_taken = 0;
    // The sorting thread's own: where the walk stands in the file, the running number.
    uint64_t m_position = 0;
    uint64_t m_end = 0;
    uint64_t m_number = 0;
    std::thread m_reader;
    std::thread m_sorter;
};
