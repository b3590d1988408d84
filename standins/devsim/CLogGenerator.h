#pragma once
#include "CTraceGenerator.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class COmnitraceFile;
class CLogExtFile;
class CZIRKMessage;

// Writes logs (.otr) of generated trace messages with their index (.lif), for tests and
// benchmarks: a finished log whose index is built from it (Write), or a capture that grows
// while readers look at it (Begin, Append, Finish), whose index is written element by
// element behind the records it names.
//
// Message i (from 0) takes the protocol, device, source and log-source byte at i modulo the
// length of each list. Omnitrace messages come from the signal database by the mix; text
// messages are AT lines ("AT+CSQ" from source 3, "+CSQ: 21,99" otherwise); RAM-dump and
// other protocols carry random bytes. Numbers start at first and leave one out after every
// gapEvery messages. A record chosen as bad is written without data, which a reader takes
// as a record whose data could not be read. The same options give the same bytes.
//
// One thread uses an object at a time.
class CLogGenerator {
public:
    struct Options {
        uint64_t count = 1000;
        uint64_t first = 0;
        uint64_t gapEvery = 0;
        std::string mix = CTraceGenerator::kDefaultMix;
        // Audio sample messages carrying a sine of this frequency join the mix; 0: none.
        double audioToneHz = 0;
        std::vector<int> protocols{1};
        std::vector<int> devices{0};
        std::vector<int> sources{1};
        std::vector<uint8_t> logSources{0};
        // Omnitrace data is padded with zeros to at least this many bytes (at most 2048).
        uint32_t dataSize = 0;
        // Indexes (from 0) of the messages written as bad records.
        std::set<uint64_t> badRecords;
        uint32_t seed = 1;
    };

    CLogGenerator(std::shared_ptr<const CSimCatalog> catalog, Options options);
    ~CLogGenerator();
    CLogGenerator(const CLogGenerator&) = delete;
    CLogGenerator& operator=(const CLogGenerator&) = delete;

    // The whole log and then its index; false with the reason.
    bool Write(const std::string& path, std::string& error);

    // A capture: the log and its index open for writing.
    bool Begin(const std::string& path, std::string& error);
    // Appends the next messages (up to the options' count in all) and makes them readable:
    // the records reach the file before the index names them.
    bool Append(uint64_t messages, std::string& error);
    // Closes the log (its header) and the index (its tail).
    bool Finish(std::string& error);

    // The next message as Write would store it; advances.
    std::shared_ptr<CZIRKMessage> Next();
    uint64_t Generated() const { return m_index; }
    // Number of the last message generated; the first's minus one before any.
    uint64_t LastNumber() const { return m_number - 1; }

private:
    std::string Data(int protocol, int source);

    std::shared_ptr<const CSimCatalog> m_catalog;
    Options m_options;
    CTraceGenerator m_trace;
    std::mt19937 m_random;
    uint64_t m_index = 0;
    uint64_t m_number = 0;
    std::unique_ptr<COmnitraceFile> m_log;
    std::unique_ptr<CLogExtFile> m_ext;
};
