#pragma once
#include <cstdint>
#include <string>

// One element of a batch for the bookmark store: an empty message takes the message's
// decoded text, an empty description means none.
struct BookmarkRequest {
    uint64_t number = 0;
    std::string message;
    std::string description;
};
