#include "CCallflowRowPool.h"

#include "platform/CPageAdvice.h"

#include <cstdlib>
#include <new>

// Memory of kBlockBytes, aligned to its size so that it can be one huge page.
class CCallflowRowPool::Block {
public:
    Block() : m_bytes(static_cast<char*>(std::aligned_alloc(kBlockBytes, kBlockBytes)))
    {
        if (!m_bytes)
            throw std::bad_alloc();
        CPageAdvice::PreferHugePages(m_bytes, kBlockBytes);
    }
    ~Block() { std::free(m_bytes); } // the rows in it own nothing else
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    char* Bytes() const { return m_bytes; }

private:
    char* m_bytes;
};

std::shared_ptr<const CCallflowPacket> CCallflowRowPool::Make(int msgId, std::string_view index,
                                                              std::string_view ueTime, std::string_view message,
                                                              uint32_t color, std::string_view pcTime,
                                                              std::string_view type)
{
    constexpr size_t kAlign = alignof(CCallflowPacket);
    const size_t texts = CCallflowPacket::TextBytes(index, ueTime, message, pcTime, type);
    const size_t bytes = (sizeof(CCallflowPacket) + texts + kAlign - 1) / kAlign * kAlign;
    // A row too large for a block keeps its texts itself.
    if (bytes > kBlockBytes)
        return std::make_shared<const CCallflowPacket>(msgId, index, ueTime, message, color, pcTime, type);
    if (!m_block || m_used + bytes > kBlockBytes) {
        m_block = std::make_shared<Block>();
        m_used = 0;
    }
    char* at = m_block->Bytes() + m_used;
    const auto* row =
        new (at) CCallflowPacket(at + sizeof(CCallflowPacket), msgId, index, ueTime, message, color, pcTime, type);
    m_used += bytes;
    return {m_block, row};
}
