/*
 * Keeps bytes in one block from the malloc family, because growth goes through realloc and the
 * block must be released with free. Append grows by way of Resize, which calls Reserve when room
 * runs out. Moves leave the source empty and reusable.
 */
#include "CTextBuffer.h"

#include "platform/CPageAdvice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

CTextBuffer::~CTextBuffer()
{
    std::free(m_data);
}

CTextBuffer::CTextBuffer(CTextBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0))
{
}

CTextBuffer& CTextBuffer::operator=(CTextBuffer&& other) noexcept
{
    if (this != &other) {
        std::free(m_data);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

void CTextBuffer::Reserve(size_t capacity)
{
    if (capacity <= m_capacity)
        return;
    // The result is held apart, so a failed realloc leaves the old block owned and its bytes
    // intact.
    void* grown = std::realloc(m_data, capacity);
    if (!grown)
        throw std::bad_alloc();
    m_data = static_cast<char*>(grown);
    m_capacity = capacity;
    // Only pages not yet touched take the advice: the new ones.
    if (capacity >= CPageAdvice::kLarge)
        CPageAdvice::PreferHugePages(m_data + m_size, capacity - m_size);
}

void CTextBuffer::Resize(size_t n)
{
    // Doubling keeps repeated small appends cheap: at capacity 100, size 101 reserves 200, but
    // size 500 reserves exactly 500.
    if (n > m_capacity)
        Reserve(std::max(n, m_capacity * 2));
    m_size = n;
}

void CTextBuffer::Append(const char* bytes, size_t n)
{
    const size_t old = m_size;
    Resize(old + n);
    if (n > 0)
        std::memcpy(m_data + old, bytes, n);
}
