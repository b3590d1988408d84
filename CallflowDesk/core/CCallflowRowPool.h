#pragma once
#include "CCallflowPacket.h"

#include <cstddef>
#include <memory>
#include <string_view>

// Makes the rows of the signalling list in large blocks: a row and its texts are placed one
// after another in a block of kBlockBytes, backed by huge pages where the system allows, and
// the row's shared pointer shares the block's count. A saved log of millions of rows then
// costs no allocation per row and a page fault per 2 MiB instead of per 4 KiB. A block goes
// when its last row goes, so a list that drops its oldest rows gives blocks back in turn.
//
// Threading: one thread at a time makes rows; the rows made may be held on any thread.
class CCallflowRowPool {
public:
    static constexpr size_t kBlockBytes = size_t{2} << 20;

    CCallflowRowPool() = default;
    CCallflowRowPool(const CCallflowRowPool&) = delete;
    CCallflowRowPool& operator=(const CCallflowRowPool&) = delete;

    std::shared_ptr<const CCallflowPacket> Make(int msgId, std::string_view index, std::string_view ueTime,
                                                std::string_view message, uint32_t color, std::string_view pcTime,
                                                std::string_view type);

private:
    class Block;

    std::shared_ptr<Block> m_block;
    size_t m_used = 0; // bytes of the current block taken
};
