#include "CRecordSieve.h"

#include "platform/CThreadName.h"
#include "storage/COmnitraceFile.h"
#include "trace/message/CZIRKMessage.h"

#include <algorithm>
#include <cstring>

namespace {
// Room for the part of a record begun in the block before: all but one byte of the largest.
constexpr size_t kCarryRoom =
    CZIRKMessage::kRecordHeadSize + CZIRKMessage::kMaxRecordData + CZIRKMessage::kRecordTailSize;
// The lines a record spans are asked for this far ahead of the walk: the block was read on
// another core, and the walk would otherwise wait for each record's head and tail in turn.
constexpr size_t kPrefetchAhead = 1024;
constexpr size_t kSmallestRecord = CZIRKMessage::kRecordHeadSize + CZIRKMessage::kRecordTailSize;

// The bytes of the record at the start of the held ones; 0 when they hold only part of it.
size_t WholeRecord(const uint8_t* at, size_t held)
{
    if (held < CZIRKMessage::kRecordHeadSize)
        return 0;
    uint32_t length;
    std::memcpy(&length, at + CZIRKMessage::kLengthAt, sizeof length);
    const size_t size =
        CZIRKMessage::kRecordHeadSize + CZIRKMessage::StoredDataBytes(length) + CZIRKMessage::kRecordTailSize;
    return size <= held ? size : 0;
}
} // namespace

void CRecordSieve::Changed()
{
    m_changed.fetch_add(1);
    m_changed.notify_all();
}

template <typename Ready> void CRecordSieve::WaitFor(std::unique_lock<std::mutex>& lock, Ready ready)
{
    while (!ready()) {
        // Read under the mutex: a change made after this counts it up.
        const uint32_t seen = m_changed.load();
        lock.unlock();
        m_changed.wait(seen);
        lock.lock();
    }
}

CRecordSieve::CRecordSieve(COmnitraceFile& file, const std::atomic<bool>& stop, Check check,
                           std::function<void()> atBlock, const std::string& threadName, size_t blockBytes)
    : m_file(file), m_stop(stop), m_check(std::move(check)), m_atBlock(std::move(atBlock)),
      m_blockBytes(std::clamp<size_t>(blockBytes, 1, UINT32_MAX - kCarryRoom)),
      m_position(file.GetPosition()), m_end(file.GetHeaderPosition())
{
    const size_t mostRecords = (kCarryRoom + m_blockBytes) / kSmallestRecord + 1;
    for (Slot& slot : m_slots) {
        slot.bytes = std::make_unique_for_overwrite<uint8_t[]>(kCarryRoom + m_blockBytes);
        slot.kept = std::make_unique_for_overwrite<uint32_t[]>(mostRecords);
        slot.block.kept = slot.kept.get();
    }
    m_reader = std::thread([this, threadName] { Read(threadName + "Read"); });
    m_sorter = std::thread([this, threadName] { Serve(threadName); });
}

CRecordSieve::~CRecordSieve()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    Changed();
    m_sorter.join();
    m_reader.join();
}

const CRecordSieve::Block& CRecordSieve::Next()
{
    Slot* slot = nullptr;
    {
        std::unique_lock lock(m_mutex);
        // The block before is no longer looked at: the sorting thread may fill its slot again.
        if (m_taken > 0)
            m_returned = m_taken;
        Changed();
        WaitFor(lock, [this] { return m_sorted > m_taken; });
        slot = &m_slots[m_taken % kBlocks];
    }
    ++m_taken;
    if (slot->error)
        std::rethrow_exception(slot->error);
    return slot->block;
}

void CRecordSieve::Read(const std::string& threadName)
{
    CThreadName::SetCurrent(threadName);
    for (uint64_t next = 0;; ++next) {
        {
            std::unique_lock lock(m_mutex);
            // The slot is free once the taking thread gave its block back and the block after
            // it, which took its unsorted end, is sorted.
            WaitFor(lock, [&] {
                return m_quit || m_sortEnded || (next < m_returned + kBlocks && next + 2 <= m_sorted + kBlocks);
            });
            if (m_quit || m_sortEnded)
                return;
        }
        Slot& slot = m_slots[next % kBlocks];
        slot.error = nullptr;
        slot.got = 0;
        try {
            if (!m_stop.load(std::memory_order_relaxed))
                slot.got = m_file.Read(slot.bytes.get() + kCarryRoom, static_cast<unsigned>(m_blockBytes));
        } catch (...) {
            slot.error = std::current_exception();
        }
        // The file's read fills all it is asked for unless the file ends.
        slot.ended = slot.error || slot.got < m_blockBytes;
        {
            std::lock_guard lock(m_mutex);
            m_read = next + 1;
        }
        Changed();
        if (slot.ended)
            return;
    }
}

void CRecordSieve::Serve(const std::string& threadName)
{
    CThreadName::SetCurrent(threadName);
    const uint8_t* carried = nullptr;
    size_t carry = 0;
    for (uint64_t next = 0;; ++next) {
        {
            std::unique_lock lock(m_mutex);
            WaitFor(lock, [&] { return m_quit || m_read > next; });
            if (m_quit)
                return;
        }
        Slot& slot = m_slots[next % kBlocks];
        Block& block = slot.block;
        block.keptCount = 0;
        block.events.clear();
        uint8_t* const start = slot.bytes.get() + kCarryRoom - carry;
        // The reading thread fills the slot before only once this block is sorted.
        if (carry > 0)
            std::memcpy(start, carried, carry);
        block.bytes = start;
        size_t rest = 0;
        block.last = slot.error || !Sort(slot, start, carry + slot.got, slot.ended, rest);
        carried = start + carry + slot.got - rest;
        carry = rest;
        {
            std::lock_guard lock(m_mutex);
            m_sorted = next + 1;
            m_sortEnded = block.last;
        }
        Changed();
        if (block.last)
            return;
    }
}

bool CRecordSieve::Sort(Slot& slot, const uint8_t* start, size_t held, bool fileEnded, size_t& rest)
{
    Block& block = slot.block;
    if (m_atBlock)
        m_atBlock();
    uint32_t* const kept = slot.kept.get();
    size_t count = 0; // written back to the block whenever the walk leaves the loop
    const auto done = [&](bool more) {
        block.keptCount = count;
        return more;
    };
    const uint8_t* at = start;
    CRecordPeek record;
    while (m_position < m_end && !m_stop.load(std::memory_order_relaxed)) {
        const size_t size = WholeRecord(at, held);
        if (size == 0) [[unlikely]] {
            if (fileEnded) {
                block.events.push_back({Event::kCutShort, count, 0, m_number, m_position});
                return done(false);
            }
            rest = held;
            return done(true);
        }
        __builtin_prefetch(at + kPrefetchAhead);
        __builtin_prefetch(at + kPrefetchAhead + 64);
        record.View(at);
        const auto offset = static_cast<uint32_t>(at - start);
        at += size;
        held -= size;
        m_position += size;
        if (!record.Sound()) [[unlikely]] {
            block.events.push_back({Event::kBroken, count, offset, ++m_number, 0});
            continue;
        }
        m_number = record.Number();
        // Written either way and counted when kept: no jump the processor would guess wrong.
        kept[count] = offset;
        count += m_check(record) ? 1 : 0;
    }
    return done(false);
}
