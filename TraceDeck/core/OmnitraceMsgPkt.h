#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The display row the frame keeps per live message for the cached CSV log: filled by
// column name from the parser's row. Texts are UTF-8.
struct OmnitraceMsgPkt {
    uint64_t m_nMsgNumber = 0;
    std::string ModuleName;
    std::string SubName;
    std::string Message;
    std::string UETime;
    std::string PCTime;
    std::string Length;

    // Stores text in the field the column name selects (ignoring case): "ModuleName",
    // "SubName", "UE Time", "PC Time", "Length", and "Message" with every comma turned into a
    // semicolon, so that the CSV line keeps its fields. Other names change nothing.
    void SetField(const std::string& column, const std::string& text);
    // The bytes the record takes: itself and its texts' own storage.
    size_t Bytes() const;
};
