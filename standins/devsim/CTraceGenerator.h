#pragma once
#include "CSimCatalog.h"
#include "SimMessage.h"

#include <memory>
#include <random>
#include <string>
#include <vector>

// Makes a device's trace stream from the messages of a signal database: each message with
// the header of the database's chip family and arguments that fit its format text. The same
// catalogue, mix and seed give the same stream, byte for byte.
class CTraceGenerator {
public:
    static constexpr const char* kDefaultMix = "trace:8,string:2,dump:1";

    CTraceGenerator(std::shared_ptr<const CSimCatalog> catalog, uint32_t seed);

    // "all", or items "selector[:weight]" joined by commas; a selector is a kind ("trace",
    // "string", "dump"), a module name or a message name. Kinds and "all" leave out the
    // messages the workstation acts on; name those to have them. False with the reason when
    // an item is malformed or selects nothing (the mix is then unchanged).
    bool SetMix(const std::string& mix, std::string& error);
    // Adds the audio sample messages to the mix, now and after every later SetMix, together
    // as heavy as the rest of the mix, each carrying kToneSamples samples of a sine at hz (16 kHz,
    // 16-bit little-endian), the wave running on from message to message. 0 takes them out
    // again. False with the reason for a negative or too high a tone, or a database without
    // audio messages.
    bool SetAudioTone(double hz, std::string& error);
    static constexpr int kToneRate = 16000;
    static constexpr int kToneSamples = 160;

    void Next(SimMessage& out);

    // The message of one database entry with the given argument bytes, headed as the chip
    // family lays it out.
    static std::string Compose(EChipType chip, const EnumValsRecord& record, const std::string& payload);
    // Arguments that fit the entry's format text.
    std::string MakePayload(const CSimCatalog::Entry& entry);

    const CSimCatalog& Catalog() const { return *m_catalog; }

private:
    struct Conversion {
        char letter;
        std::string enumName;
    };
    static std::vector<Conversion> Conversions(const std::string& format);
    std::string TracePayload(const EnumValsRecord& record);
    std::string DumpPayload(const EnumValsRecord& record);
    std::string PhyCfgPayload();
    std::string TonePayload();
    std::string RandomBytes(size_t count);
    uint32_t Uniform(uint32_t low, uint32_t high); // inclusive

    std::shared_ptr<const CSimCatalog> m_catalog;
    std::mt19937 m_random;
    std::vector<size_t> m_choices;  // entry indexes
    std::vector<double> m_weights;  // cumulative
    uint32_t m_counter = 0;
    std::string m_mix = kDefaultMix;
    double m_toneHz = 0;
    uint64_t m_toneSample = 0; // the next sample of the wave
};
