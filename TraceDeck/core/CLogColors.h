#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

class CXMLAdapter;
class CZIRKMessage;

// The text colours of the log list's rows (COLORREF values, 0x00BBGGRR): a five-entry palette
// indexed by a message's log source, and a fixed colour for commands echoed into the stream
// (source 3). Stored in the configuration as "TraceDeck\LogColor\XP0" to "XP4".
//
// The palette is read from the configuration at its first use: when at least one of the five
// values is not 0 those values are taken (zeros included), else the defaults. Saving writes
// nothing while the palette equals the defaults; Reset writes the defaults only when the
// palette differs from them.
//
// Threading: parser threads read colours while the user-interface thread changes them; each
// entry is one atomic value, so a reader sees the old or the new colour of an entry. The
// first use is initialised once, whichever thread comes first.
class CLogColors {
public:
    static constexpr int kCount = 5;
    static constexpr uint32_t kCommandColor = 0xFFCC99;
    static constexpr std::array<uint32_t, kCount> kDefaults = {0x66CC66, 0xF2C800, 0xE6B6B6, 0xD2D2D2, 0xF2C800};

    explicit CLogColors(CXMLAdapter& store);
    CLogColors(const CLogColors&) = delete;
    CLogColors& operator=(const CLogColors&) = delete;

    std::array<uint32_t, kCount> GetLogColors();
    // 0 for an index outside 0 to 4.
    uint32_t GetLogColor(int index);
    // The row colour of a message by source and log source.
    uint32_t GetLogSrcColor(const CZIRKMessage& message);
    // The colour dialog's buttons change the palette at once; only Save stores it.
    void SetLogColor(int index, uint32_t color);
    void SaveLogColors();
    void ResetLogColors();

private:
    void EnsureLoaded();
    void LoadLogColors();
    bool IsDefault();

    CXMLAdapter& m_store;
    std::once_flag m_loaded;
    std::array<std::atomic<uint32_t>, kCount> m_palette{};
};
