#include "CCallflowPacket.h"

#include <cstring>
#include <stdexcept>

CCallflowPacket::CCallflowPacket(int msgId, std::string_view index, std::string_view ueTime, std::string_view message,
                                 uint32_t color, std::string_view pcTime, std::string_view type)
    : m_color(color), m_msgId(msgId)
{
    std::string_view texts[kFields];
    texts[kIndex] = index;
    texts[kUeTime] = ueTime;
    texts[kType] = type;
    texts[kMessage] = message;
    texts[kPcTime] = pcTime;
    size_t total = 0;
    for (std::string_view text : texts)
        total += text.size();
    if (total > UINT32_MAX)
        throw std::length_error("a signalling row's texts are longer than 4 GiB");
    if (total != 0)
        m_texts = std::make_unique_for_overwrite<char[]>(total);
    uint32_t end = 0;
    for (int i = 0; i < kFields; ++i) {
        if (!texts[i].empty())
            std::memcpy(m_texts.get() + end, texts[i].data(), texts[i].size());
        end += static_cast<uint32_t>(texts[i].size());
        m_ends[i] = end;
    }
}
