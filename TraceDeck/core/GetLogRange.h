#pragma once
#include <cstdint>
#include <string>

// The first and last message number of a log, read from its index (.lif beside it) under the
// user name "TraceDeck-utils". False (logged, with the index's reason in error) when the index
// cannot be opened; first and last are then unchanged. An index without elements gives the
// empty range (first all ones, last 0). Opens a file: never on the user-interface thread.
bool GetLogRange(const std::string& logPath, uint64_t& first, uint64_t& last);
bool GetLogRange(const std::string& logPath, uint64_t& first, uint64_t& last, std::string& error);
