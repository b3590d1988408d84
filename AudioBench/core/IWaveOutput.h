#pragma once
#include <cstdint>

// Where the player's samples go: a wave output stream. Open and Close run on the
// user-interface thread, Write and EndOfRun on the player thread, PlayedSamples on the
// user-interface thread. Close releases a Write that waits for room.
class IWaveOutput {
public:
    static constexpr uint32_t kNoPosition = 0xFFFFFFFF;

    virtual ~IWaveOutput() = default;
    // 0 when the stream is open, -1 (logged) when it cannot be opened. Starts from nothing
    // queued; an open stream is closed first.
    virtual int Open(uint32_t sampleRate, uint16_t bits, uint16_t channels) = 0;
    // Copies the bytes for playing; blocks while the stream holds as much as it takes.
    // Always 0; after Close the bytes are dropped.
    virtual int Write(const uint8_t* data, int length) = 0;
    // The run has written its last bytes: what is held back short of a whole buffer plays too.
    virtual void EndOfRun() = 0;
    // Ends playing and drops what is queued; nothing when closed.
    virtual void Close() = 0;
    // Samples played since Open; kNoPosition when closed or unknown.
    virtual uint32_t PlayedSamples() = 0;
};
