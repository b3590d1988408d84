/*
 * Packs a row's five texts into one block and keeps just the end offset of each, from which the
 * accessors cut their views. Both constructors share Fill and differ in who owns the block.
 */
#include "CCallflowPacket.h"

#include <cstring>
#include <stdexcept>

size_t CCallflowPacket::TextBytes(std::string_view index, std::string_view ueTime, std::string_view message,
                                  std::string_view pcTime, std::string_view type)
{
    const size_t total = index.size() + ueTime.size() + message.size() + pcTime.size() + type.size();
    // The ends are 32-bit, so a larger total would wrap; it is refused before anything is
    // allocated.
    if (total > UINT32_MAX)
        throw std::length_error("a signalling row's texts are longer than 4 GiB");
    return total;
}

CCallflowPacket::CCallflowPacket(int msgId, std::string_view index, std::string_view ueTime, std::string_view message,
                                 uint32_t color, std::string_view pcTime, std::string_view type)
    : m_color(color), m_msgId(msgId)
{
    const size_t total = TextBytes(index, ueTime, message, pcTime, type);
    if (total != 0)
        m_owned = std::make_unique_for_overwrite<char[]>(total);
    Fill(m_owned.get(), index, ueTime, message, pcTime, type);
}

CCallflowPacket::CCallflowPacket(char* storage, int msgId, std::string_view index, std::string_view ueTime,
                                 std::string_view message, uint32_t color, std::string_view pcTime,
                                 std::string_view type)
    : m_color(color), m_msgId(msgId)
{
    // The caller must have sized the storage with TextBytes for the same texts; nothing is checked
    // here.
    Fill(storage, index, ueTime, message, pcTime, type);
}

void CCallflowPacket::Fill(char* storage, std::string_view index, std::string_view ueTime, std::string_view message,
                           std::string_view pcTime, std::string_view type)
{
    std::string_view texts[kFields];
    texts[kIndex] = index;
    texts[kUeTime] = ueTime;
    texts[kType] = type;
    texts[kMessage] = message;
    texts[kPcTime] = pcTime;
    m_texts = storage;
    uint32_t end = 0;
    for (int i = 0; i < kFields; ++i) {
        // An empty view may have a null pointer, and storage is null when all texts are empty;
        // memcpy allows neither, even for zero bytes.
        if (!texts[i].empty())
            std::memcpy(storage + end, texts[i].data(), texts[i].size());
        end += static_cast<uint32_t>(texts[i].size());
        // Lengths 2, 0, 3, 4, 1 give the ends 2, 2, 5, 9, 10.
        m_ends[i] = end;
    }
}
