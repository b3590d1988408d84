#pragma once
// Logs of audio messages for the play-track dialog's tests: 16 kHz 16-bit mono samples cut
// into messages of one signal. Without a database loaded, messages read with the 8-byte
// header of chip type 0.
#include "RenderTestSupport.h"
#include "storage/COmnitraceFile.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace audiotest {

constexpr uint32_t kToneId = 0x0E001;

// seconds of a sine at hz, half of full scale.
inline std::string Sine(double seconds, double hz, int rate = 16000)
{
    std::string bytes;
    const int count = static_cast<int>(seconds * rate);
    for (int i = 0; i < count; ++i) {
        const auto value = static_cast<int16_t>(16383 * std::sin(2 * M_PI * hz * i / rate));
        bytes += static_cast<char>(value & 0xFF);
        bytes += static_cast<char>((value >> 8) & 0xFF);
    }
    return bytes;
}

// False when the log cannot be written.
inline bool WriteToneLog(const std::string& path, const std::string& samples, size_t chunk = 320)
{
    COmnitraceFile log;
    if (log.Open(path, 1, 1, 0) != 1)
        return false;
    uint64_t number = 1;
    for (size_t at = 0; at < samples.size(); at += chunk) {
        auto message = rendertest::Omni(CHIP_MV210, kToneId, samples.substr(at, chunk));
        message->SetMessageNumber(number++);
        if (log.WriteMessage(*message) != 1)
            return false;
    }
    log.Close();
    return true;
}

} // namespace audiotest
