#pragma once
// The simulator's tests: the program folder's sample databases, read with the sample key.
#include "GeneratedLogSupport.h"

namespace devsimtest {

using genlog::Catalog;
using genlog::Database;
using genlog::Environment;
using genlog::KeyFile;

inline uint32_t Word(const std::string& data, size_t at)
{
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(data[at + i])); };
    return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

} // namespace devsimtest
