#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

// One row of the signalling list: the texts of its cells, its text colour (COLORREF
// 0x00BBGGRR) and the database message id (-1 for the failure and end rows). The five texts
// lie back to back in one allocation of the row's own, or in storage its maker gives it (the
// row pool places rows and texts together in large blocks, as a saved log keeps millions of
// rows). Immutable once made and always held through a shared pointer, so readers on any
// thread may keep it.
class CCallflowPacket {
public:
    static constexpr int kNoMessageId = -1;

    CCallflowPacket(int msgId, std::string_view index, std::string_view ueTime, std::string_view message,
                    uint32_t color, std::string_view pcTime, std::string_view type);
    // The texts copied into storage of TextBytes of them, which must outlive the row.
    CCallflowPacket(char* storage, int msgId, std::string_view index, std::string_view ueTime, std::string_view message,
                    uint32_t color, std::string_view pcTime, std::string_view type);
    static size_t TextBytes(std::string_view index, std::string_view ueTime, std::string_view message,
                            std::string_view pcTime, std::string_view type);

    // The message number in decimal, "********" for the end row.
    std::string_view Index() const { return Text(kIndex); }
    std::string_view UeTime() const { return Text(kUeTime); }
    // Shown only in the five-column layout.
    std::string_view Type() const { return Text(kType); }
    std::string_view Message() const { return Text(kMessage); }
    std::string_view PcTime() const { return Text(kPcTime); }
    uint32_t Color() const { return m_color; }
    int MsgId() const { return m_msgId; }
    // The bytes the row takes: itself and its texts.
    size_t Bytes() const { return sizeof(*this) + m_ends[kFields - 1]; }

private:
    enum Field { kIndex, kUeTime, kType, kMessage, kPcTime, kFields };

    std::string_view Text(Field field) const
    {
        const uint32_t begin = field == 0 ? 0 : m_ends[field - 1];
        return {m_texts + begin, m_ends[field] - begin};
    }
    void Fill(char* storage, std::string_view index, std::string_view ueTime, std::string_view message,
              std::string_view pcTime, std::string_view type);

    std::unique_ptr<char[]> m_owned; // the texts when the row holds them itself
    const char* m_texts = nullptr;
    uint32_t m_ends[kFields]; // where each text ends in m_texts
    const uint32_t m_color;
    const int m_msgId;
};
