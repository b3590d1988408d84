#pragma once
#include <atomic>
#include <cstdint>

// The process-wide display settings that the hexadecimal rendering and the device-tick text
// read. Nothing changes them while the program runs, so readers take no lock.
class CFormatData {
public:
    // Tick clocks of FormatTimeStamp.
    enum EClockKind : uint32_t {
        CLOCK_RAW = 0,     // the ticks as a number
        CLOCK_3686KHZ = 1, // 3.686 MHz
        CLOCK_32KHZ = 2,   // 32768 Hz
        CLOCK_3250KHZ = 3, // 3.25 MHz
    };

    CFormatData() = default;
    CFormatData(const CFormatData&) = default;
    CFormatData& operator=(const CFormatData&) = default;
    virtual ~CFormatData() = default;

    // The process's settings, made with the initial values on the first call.
    static CFormatData& Instance();
    // Sets the number letter from the number base, then deletes the settings; the next
    // Instance makes them afresh.
    static void DestroyInstance();

    // The number letter from the number base: "u" for decimal, "X" for hexadecimal.
    void SetFindSettingss();
    // Reads nothing: the settings keep their initial values.
    void ReadParemeters() {}

    uint32_t m_nGroupExponent = 0; // the hex rendering groups 2^this bytes
    uint32_t m_nNumberBase = 1;    // 1 hexadecimal, 0 decimal
    // Nothing sets the clock; the raw tick count is the one text that is right for every device.
    uint32_t m_nClockKind = CLOCK_RAW;
    uint32_t m_nDisplayMode = 0;   // layout of FormatTimeStamp
    char m_cNumberLetter = 'X';    // conversion letter of the grouped hex rendering

private:
    static std::atomic<CFormatData*> m_pInstance;
};
