#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CZIRKMessage;

// One bookmark: the message number (the key) and its fields as (name, value) pairs in the
// order they are written to the bookmark file. A record the store makes holds Description,
// Index, PC Time, UE Time and Message. Text is UTF-8.
struct BookmarkRecord {
    static constexpr const char* kDescription = "Description";
    static constexpr const char* kIndex = "Index";
    static constexpr const char* kPCTime = "PC Time";
    static constexpr const char* kUETime = "UE Time";
    static constexpr const char* kMessage = "Message";

    uint64_t number = 0;
    std::vector<std::pair<std::string, std::string>> fields;

    // The record of a message: the texts of its PC time, device time and decoded data (the
    // last replaced by message when that is not empty). Decodes with the signal database.
    static BookmarkRecord Make(const std::shared_ptr<CZIRKMessage>& message, const std::string& description, const std::string& text);

    // The value of the field with exactly this name; null when there is none.
    const std::string* Field(const std::string& name) const
    {
        for (const auto& [key, value] : fields)
            if (key == name)
                return &value;
        return nullptr;
    }
};
