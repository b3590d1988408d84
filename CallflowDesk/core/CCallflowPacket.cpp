#include "CCallflowPacket.h"

CCallflowPacket::CCallflowPacket(int msgId, std::string index, std::string ueTime, std::string message,
                                 uint32_t color, std::string pcTime, std::string type)
    : m_index(std::move(index)), m_ueTime(std::move(ueTime)), m_type(std::move(type)), m_message(std::move(message)),
      m_color(color), m_pcTime(std::move(pcTime)), m_msgId(msgId)
{
}
