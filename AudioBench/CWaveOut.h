#pragma once
#include "core/CWaveRing.h"
#include "core/IWaveOutput.h"

#include <memory>

class CWaveRingDevice;
class QAudioSink;

// The wave output over Qt's sound sink (QAudioSink) on the default output device, in pull
// mode: the sink reads a CWaveRing that the player thread fills. Open makes the sink for the
// format (8-bit unsigned, 16- or 32-bit signed, little endian) and starts it; -1 and the ERROR
// line "unable to open wave mapper device, error code:%d" when there is no device or the sink
// does not start. The played position is the sink's processed time. The sink's Idle state
// says nothing about the end of a run: it comes on every underrun and while the server still
// plays.
//
// Threading: Open, Close and PlayedSamples on the user-interface thread, where the sink
// lives and reads; Write and EndOfRun on the player thread. Close releases a waiting Write.
class CWaveOut : public IWaveOutput {
public:
    CWaveOut();
    ~CWaveOut() override;
    CWaveOut(const CWaveOut&) = delete;
    CWaveOut& operator=(const CWaveOut&) = delete;

    int Open(uint32_t sampleRate, uint16_t bits, uint16_t channels) override;
    int Write(const uint8_t* data, int length) override;
    void EndOfRun() override;
    void Close() override;
    uint32_t PlayedSamples() override;

private:
    void Drop();

    CWaveRing m_ring;
    std::unique_ptr<CWaveRingDevice> m_device;
    std::unique_ptr<QAudioSink> m_sink;
    uint32_t m_rate = 0;
};
