#pragma once
#include <cstdint>
#include <memory>

// One segment of a polling record: a long record that a device sends as a run of trace
// messages with one message id, each carrying one numbered segment.
class CPollingData {
public:
    // A segment keeps 1 to 65534 bytes; any other length makes it empty.
    static constexpr int kMaxLength = 0xFFFE;

    CPollingData() = default;
    // Copies the bytes.
    CPollingData(int segment, int extensionBit, int length, const uint8_t* data);
    CPollingData(const CPollingData& other);
    CPollingData& operator=(const CPollingData& other);
    CPollingData(CPollingData&& other) noexcept = default;
    CPollingData& operator=(CPollingData&& other) noexcept = default;
    virtual ~CPollingData() = default;

    int GetSN() const { return m_segment; }
    // Set on every segment of a record but the last; carried, never read by the store.
    int GetEBit() const { return m_extensionBit; }
    int GetLength() const { return m_length; }
    const uint8_t* GetData() const { return m_data.get(); }
    bool IsEmpty() const { return m_length == 0; }

private:
    void CopyBytes(int length, const uint8_t* data);

    int m_segment = 0;
    int m_extensionBit = 0;
    int m_length = 0;
    std::unique_ptr<uint8_t[]> m_data;
};
