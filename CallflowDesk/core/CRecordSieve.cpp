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
    m_thread = std::thread([this, threadName] { Serve(threadName); });
}

CRecordSieve::~CRecordSieve()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

const CRecordSieve::Block& CRecordSieve::Next()
{
    Slot* slot = nullptr;
    {
        std::unique_lock lock(m_mutex);
        // The block before is no longer looked at: the sorting thread may fill its slot again.
        if (m_taken > 0)
            m_returned = m_taken;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_sorted > m_taken; });
        slot = &m_slots[m_taken % kBlocks];
    }
    ++m_taken;
    if (slot->error)
        std::rethrow_exception(slot->error);
    return slot->block;
}

void CRecordSieve::Serve(const std::string& threadName)
{
    CThreadName::SetCurrent(threadName);
    const uint8_t* carried = nullptr;
    size_t carry = 0;
    for (uint64_t next = 0;; ++next) {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_quit || next - m_returned < kBlocks; });
            if (m_quit)
                return;
        }
        Slot& slot = m_slots[next % kBlocks];
        Block& block = slot.block;
        block.keptCount = 0;
        block.events.clear();
        slot.error = nullptr;
        uint8_t* const data = slot.bytes.get() + kCarryRoom;
        uint8_t* const start = data - carry;
        // The slot before is not filled again before this one is handed out.
        if (carry > 0)
            std::memcpy(start, carried, carry);
        block.bytes = start;
        size_t got = 0;
        try {
            if (m_position < m_end && !m_stop.load(std::memory_order_relaxed))
                got = m_file.Read(data, static_cast<unsigned>(m_blockBytes));
        } catch (...) {
            slot.error = std::current_exception();
        }
        size_t rest = 0;
        // The file's read fills all it is asked for unless the file ends.
        block.last = slot.error || !Sort(slot, start, carry + got, got < m_blockBytes, rest);
        carried = start + carry + got - rest;
        carry = rest;
        {
            std::lock_guard lock(m_mutex);
            m_sorted = next + 1;
        }
        m_changed.notify_all();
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
