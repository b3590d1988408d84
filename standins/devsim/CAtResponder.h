#pragma once
#include "CAudioImagePort.h"
#include "CSimCatalog.h"
#include "SimMessage.h"

#include <array>
#include <fstream>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What a simulated device answers to AT commands: reply lines, each one message ending in
// CR LF and the last one "OK", "ERROR" or "CONNECT", and the trace messages that some
// commands make the device log (the version for "at^logversion", the confirmation for
// "AT+MVPCFG=logCtrl,<n>"). "AT+MVCRASH" is answered and then crashes the device.
// The log filters are kept as a device keeps them: the global level and the ten owners'
// levels ("AT+MVPCFG?", "AT+MVPCFG=\"logLevel\",n", "AT+MVPCFG=\"logOwnerId\",i,\"logOwnerLevel\",l"),
// the online and offline hardware masks and sixteen owners' software levels
// ("AT+MVULGCFG = onlineLogHwFilter|offlineLogHwFilter|swLogFilterLevel, 0|1, ...").
// With an audio image (SetAudio) it answers "AT+FREADAUDIO" and "AT+FWRITEAUDIO" and takes
// the data line of a write (CAudioImagePort); with a command log every command line taken,
// the data line included, is appended to it.
class CAtResponder {
public:
    struct Answer {
        std::vector<std::string> lines;  // "text\r\n" each
        std::vector<SimMessage> traces;  // sent after the lines
        std::optional<int> logCtrl;      // a log-control value was set
        bool crash = false;              // AT+MVCRASH: the device stops in its RAM dump mode
    };

    // version: what the device reports as its software version (the database's by default).
    CAtResponder(std::shared_ptr<const CSimCatalog> catalog, uint32_t version);

    // One command line (without its line end); an empty line gets no answer.
    Answer Respond(const std::string& command);
    // Every command in a text that may hold several lines.
    Answer RespondAll(const std::string& text);

    bool Echo() const { return m_echo; }

    void SetAudio(const CAudioImagePort::Options& options);
    // False when the file cannot be opened.
    bool SetCommandLog(const std::string& path);
    // Waiting for the characters of an audio data line.
    bool InAudioData() const { return m_audio && m_audio->InData(); }
    // Characters of the audio data line; returns those taken (the rest are commands).
    size_t TakeAudioData(const char* bytes, size_t count, Answer& answer);
    // Drops an audio data line that stopped coming.
    void AudioIdle(CAudioImagePort::Clock::time_point now);

    static constexpr int kLogOwners = 10;
    static constexpr int kSwOwners = 16;
    using SwLevels = std::array<uint8_t, 32>;
    uint32_t LogLevel() const { return m_logLevel; }
    uint32_t OwnerLevel(int owner) const { return m_ownerLevels.at(static_cast<size_t>(owner)); }
    uint32_t HwMask(bool online) const { return online ? m_onlineMask : m_offlineMask; }
    const SwLevels& SoftwareLevels(int owner) const { return m_swLevels.at(static_cast<size_t>(owner)); }

private:
    SimMessage Trace(uint32_t id, const std::string& payload) const;
    // The log filter commands; false for a text that is none of them.
    bool RespondLogFilter(const std::string& text, std::vector<std::string>& lines);
    bool RespondUeFilter(const std::string& text, std::vector<std::string>& lines);

    void Log(const std::string& line);

    std::shared_ptr<const CSimCatalog> m_catalog;
    uint32_t m_version;
    std::unique_ptr<CAudioImagePort> m_audio;
    std::ofstream m_log;
    bool m_echo = false;
    int m_cfun = 1;
    uint32_t m_logLevel = 0;
    std::array<uint32_t, kLogOwners> m_ownerLevels{};
    uint32_t m_onlineMask = 0;
    uint32_t m_offlineMask = 0;
    std::array<SwLevels, kSwOwners> m_swLevels{};
};
