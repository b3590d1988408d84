#pragma once
#include <cstdint>
#include <memory>
#include <string>

// One stored payload: the dump name it decodes under and its own copy of the bytes.
struct ASN1PKG {
    std::string name;
    std::unique_ptr<uint8_t[]> data;
    int length = 0;
};
