#pragma once
#include <cstdint>

// The sample format of the audio that the player reads and plays: rate in samples per second,
// channels, bits per sample and byte order (0 little endian, 1 big endian), each a 32-bit
// integer. The byte order is kept and compared but samples are always read little endian.
//
// One record is process-wide (Instance: 16000, 1, 16, 0), reached only where the module is
// put together and handed down by reference; the format dialog writes it and the player keeps
// a value copy. No lock: all of them run on the user-interface thread.
class CPCMTarget {
public:
    CPCMTarget() = default;
    CPCMTarget(int32_t rate, int32_t channels, int32_t bits, int32_t byteOrder)
        : m_sampleRate(rate), m_channels(channels), m_bits(bits), m_byteOrder(byteOrder)
    {
    }
    CPCMTarget(const CPCMTarget&) = default;
    CPCMTarget& operator=(const CPCMTarget&) = default;
    virtual ~CPCMTarget() = default;

    static CPCMTarget& Instance();

    bool operator==(const CPCMTarget& other) const;

    int32_t m_sampleRate = 16000;
    int32_t m_channels = 1;
    int32_t m_bits = 16;
    int32_t m_byteOrder = 0;
};
