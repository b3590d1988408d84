#pragma once
#include <cstdint>
#include <memory>
#include <string>

// One stored NVM payload: the name of the structure it holds and its own copy of the bytes.
struct NVMPKG {
    std::string name;
    std::unique_ptr<uint8_t[]> data;
    int length = 0;
};
