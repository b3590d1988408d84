#pragma once
#include <cstdint>
#include <cstring>
#include <memory>

// One block for the RAM dump file writer; owns a copy of its bytes (one byte longer than the
// data, as the writers of old expect). Always held through a shared pointer.
struct DATAPACKAGE {
    DATAPACKAGE(const uint8_t* bytes, uint32_t length)
        : data(new uint8_t[static_cast<size_t>(length) + 1]()), len(length)
    {
        if (bytes && length)
            std::memcpy(data.get(), bytes, length);
    }
    std::unique_ptr<uint8_t[]> data;
    uint32_t len = 0;
};
