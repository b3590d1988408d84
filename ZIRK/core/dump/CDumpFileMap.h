#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// A dump file mapped read-only, once per analysis run, so that records are read where they
// lie instead of copying the file. An empty file maps to an empty span.
//
// Threading: one thread at a time; the bytes stay valid while the object lives.
class CDumpFileMap {
public:
    CDumpFileMap() = default;
    ~CDumpFileMap();
    CDumpFileMap(const CDumpFileMap&) = delete;
    CDumpFileMap& operator=(const CDumpFileMap&) = delete;

    // False with errno set when the file cannot be opened or mapped.
    bool Open(const std::string& path);
    std::span<const uint8_t> Bytes() const { return {m_data, m_size}; }

private:
    void Close();

    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
};
