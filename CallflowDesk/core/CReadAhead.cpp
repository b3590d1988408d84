/*
 * Passes file blocks from a reading thread to the calling thread through a ring of four buffers.
 * The reader publishes a block by raising m_read, and Next gives one back by raising m_returned;
 * both wait on the same condition variable. A short or failed read marks the last block, after
 * which the reader leaves.
 */
#include "CReadAhead.h"

#include "platform/CFile.h"
#include "platform/CThreadName.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

CReadAhead::CReadAhead(CFile& file, size_t carryRoom, const std::string& threadName, size_t blockBytes)
    : m_file(file), m_carryRoom(carryRoom), m_blockBytes(std::clamp<size_t>(blockBytes, 1, UINT32_MAX))
{
    for (Block& block : m_blocks)
        block.bytes = std::make_unique_for_overwrite<uint8_t[]>(m_carryRoom + m_blockBytes);
    m_thread = std::thread([this, threadName] { Serve(threadName); });
}

CReadAhead::~CReadAhead()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

std::span<const uint8_t> CReadAhead::Next(const uint8_t* rest, size_t held)
{
    if (held > m_carryRoom)
        throw std::length_error("read-ahead: more bytes held than its carry room");
    if (m_ended)
        return {rest, held};
    Block* block = nullptr;
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_read > m_taken; });
        block = &m_blocks[m_taken % kBlocks];
    }
    // The read bytes begin at m_carryRoom, so the held ones must end there: with room 100 and 30
    // held, the start is 70.
    uint8_t* const start = block->bytes.get() + m_carryRoom - held;
    if (held > 0)
        std::memcpy(start, rest, held);
    // This has to follow the copy, as rest may point into the block being given back.
    if (m_taken > 0) {
        // The block before is no longer looked at: the reader may fill it again.
        {
            std::lock_guard lock(m_mutex);
            m_returned = m_taken;
        }
        m_changed.notify_all();
    }
    ++m_taken;
    // Set before the throw, so that a further call returns at once instead of waiting for a block
    // that never comes.
    m_ended = block->last;
    if (block->error)
        std::rethrow_exception(block->error);
    return {start, held + block->size};
}

void CReadAhead::Serve(const std::string& threadName)
{
    CThreadName::SetCurrent(threadName);
    for (uint64_t next = 0;; ++next) {
        {
            std::unique_lock lock(m_mutex);
            // Blocks 0 to 3 are read without waiting; block 4 reuses the first buffer and needs
            // m_returned to be at least 1.
            m_changed.wait(lock, [&] { return m_quit || next - m_returned < kBlocks; });
            if (m_quit)
                return;
        }
        Block& block = m_blocks[next % kBlocks];
        block.error = nullptr;
        try {
            block.size = m_file.Read(block.bytes.get() + m_carryRoom, static_cast<unsigned>(m_blockBytes));
        } catch (...) {
            block.size = 0;
            block.error = std::current_exception();
        }
        // The file's read fills all it is asked for unless the file ends.
        block.last = block.error || block.size < m_blockBytes;
        {
            std::lock_guard lock(m_mutex);
            m_read = next + 1;
        }
        m_changed.notify_all();
        if (block.last)
            return;
    }
}
