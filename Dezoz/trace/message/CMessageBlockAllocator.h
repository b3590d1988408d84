#pragma once
#include "CMessagePool.h"
#include "CZIRKMessage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

// The allocator of a shared pointer's block that holds a message with room for `tail` bytes
// behind it (its data, inline), taken from the messages' pool; it tells where those bytes
// start. The block's own copy frees the same size to the same lane.
//
// Also where CZIRKMessage::FromWholeRecord is defined, so that a log's reader that includes
// this header builds a message per record with no call. Any thread, as the pool.
template <class T>
class CMessageBlockAllocator {
public:
    using value_type = T;

    CMessageBlockAllocator(size_t tailBytes, uint8_t** tailAt, size_t poolLane)
        : tail(tailBytes), where(tailAt), lane(poolLane)
    {
    }
    template <class U>
    CMessageBlockAllocator(const CMessageBlockAllocator<U>& other) noexcept
        : tail(other.tail), where(other.where), lane(other.lane)
    {
    }

    T* allocate(size_t n)
    {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        auto* block = static_cast<uint8_t*>(Allocate(n * sizeof(T) + tail, lane));
        if (where)
            *where = block + n * sizeof(T);
        return reinterpret_cast<T*>(block);
    }
    void deallocate(T* block, size_t n) noexcept { Free(block, n * sizeof(T) + tail, lane); }
    template <class U>
    bool operator==(const CMessageBlockAllocator<U>& other) const noexcept
    {
        return tail == other.tail && lane == other.lane;
    }

    size_t tail;
    uint8_t** where;
    size_t lane;

private:
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer messages come from the heap, so that a message used after it was
    // freed is caught.
    static void* Allocate(size_t bytes, size_t) { return ::operator new(bytes); }
    static void Free(void* block, size_t bytes, size_t) noexcept { ::operator delete(block, bytes); }
#else
    // Inline: a block from the thread's own cache is a few loads and stores.
    [[gnu::always_inline]] static void* Allocate(size_t bytes, size_t lane)
    {
        return CMessagePool::Messages().Allocate(bytes, lane);
    }
    [[gnu::always_inline]] static void Free(void* block, size_t bytes, size_t lane) noexcept
    {
        CMessagePool::Messages().Free(block, bytes, lane);
    }
#endif
};

// Each field is set once, from the record: a reader builds one of these per record.
inline CZIRKMessage::CZIRKMessage(CreateKey, uint8_t* const* inlineData, const uint8_t* head, const uint8_t* data,
                                  uint32_t stored, const uint8_t* tail)
    : m_dataLen(stored != 0 ? Field<uint32_t>(head + kLengthAt) : 0), m_source(Field<int32_t>(head + 0)),
      m_device(Field<int32_t>(head + 4)), m_protocol(static_cast<int>(Field<uint32_t>(tail + 12) & 0xFFFF)),
      m_messageNumber(Field<uint64_t>(tail + 4)), m_logSrc(tail[20]), m_deviceTs(Field<uint32_t>(tail + 16)),
      m_pcTime(LoadedTime(head + 8)), m_data(stored != 0 ? Data(*inlineData, DataRelease(false)) : Data()),
      m_flag(static_cast<int>(Field<uint32_t>(tail + 12) >> 16))
{
    if (stored != 0)
        std::memcpy(m_data.get(), data, stored);
}

[[gnu::always_inline]] inline std::shared_ptr<CZIRKMessage> CZIRKMessage::FromWholeRecord(const uint8_t* record, uint32_t stored)
{
    uint8_t* inlineData = nullptr;
    const CMessageBlockAllocator<CZIRKMessage> allocator(stored, &inlineData,
                                                         CMessagePool::LaneOf(Field<int32_t>(record + 4)));
    return std::allocate_shared<CZIRKMessage>(allocator, CreateKey{}, &inlineData, record, record + kRecordHeadSize,
                                              stored, record + kRecordHeadSize + stored);
}
