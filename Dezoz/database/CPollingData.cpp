/*
 * Gives each segment its own copy of its bytes: construction from raw bytes, copying and copy
 * assignment all go through CopyBytes, which sets bytes and length together.
 */
#include "CPollingData.h"

#include <cstring>

CPollingData::CPollingData(int segment, int extensionBit, int length, const uint8_t* data)
    : m_segment(segment), m_extensionBit(extensionBit)
{
    CopyBytes(length, data);
}

CPollingData::CPollingData(const CPollingData& other)
    : m_segment(other.m_segment), m_extensionBit(other.m_extensionBit)
{
    CopyBytes(other.m_length, other.m_data.get());
}

CPollingData& CPollingData::operator=(const CPollingData& other)
{
    if (this != &other) {
        m_segment = other.m_segment;
        m_extensionBit = other.m_extensionBit;
        CopyBytes(other.m_length, other.m_data.get());
    }
    return *this;
}

void CPollingData::CopyBytes(int length, const uint8_t* data)
{
    // A length of 0 or 65535 ends here: no bytes, length 0.
    if (!data || length < 1 || length > kMaxLength) {
        m_length = 0;
        m_data.reset();
        return;
    }
    // Filled before the old block is released, so a failed allocation keeps the old bytes.
    auto copy = std::make_unique<uint8_t[]>(static_cast<size_t>(length));
    std::memcpy(copy.get(), data, static_cast<size_t>(length));
    m_data = std::move(copy);
    m_length = length;
}
