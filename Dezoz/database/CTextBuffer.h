#pragma once
#include <cstddef>
#include <string_view>

// A growable run of bytes that, unlike a std::string, is not cleared when it grows, so a
// file is read straight into it without writing every byte twice. A large buffer asks for
// huge pages. Owned and used by one thread at a time.
class CTextBuffer {
public:
    CTextBuffer() = default;
    ~CTextBuffer();
    CTextBuffer(CTextBuffer&& other) noexcept;
    CTextBuffer& operator=(CTextBuffer&& other) noexcept;
    CTextBuffer(const CTextBuffer&) = delete;
    CTextBuffer& operator=(const CTextBuffer&) = delete;

    char* data() { return m_data; }
    const char* data() const { return m_data; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::string_view View() const { return {m_data, m_size}; }

    // Room for capacity bytes in all; the bytes there are stay. Throws std::bad_alloc.
    void Reserve(size_t capacity);
    // The size becomes n; bytes past the old size hold whatever was there until written.
    void Resize(size_t n);
    void Append(const char* bytes, size_t n);
    void Append(std::string_view bytes) { Append(bytes.data(), bytes.size()); }

private:
    char* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};
