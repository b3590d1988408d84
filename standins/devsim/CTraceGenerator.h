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
    std::string RandomBytes(size_t count);
    uint32_t Uniform(uint32_t low, uint32_t high); // inclusive

    std::shared_ptr<const CSimCatalog> m_catalog;
    std::mt19937 m_random;
    std::vector<size_t> m_choices;  // entry indexes
    std::vector<double> m_weights;  // cumulative
    uint32_t m_counter = 0;
};
