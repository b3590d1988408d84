#pragma once
#include "EChipType.h"
#include "EnumValsRecord.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class CDatabaseKey;

// The readable source of a database text: one JSON document (see samples/db/README.md)
// from which BuildText() writes the "reports.txt" that the reader loads, enciphering
// exactly the lines that the text format enciphers.
class CDatabaseSource {
public:
    // A source file may not pass this size (the samples take tens of kilobytes).
    static constexpr size_t kMaxSourceBytes = size_t{64} << 20;

    // Throws std::runtime_error naming the faulty entry.
    static CDatabaseSource Parse(const std::string& json);
    // A regular file only (a FIFO or device is refused at once), of at most kMaxSourceBytes.
    static CDatabaseSource LoadFile(const std::string& path);

    std::string BuildText(const CDatabaseKey& key) const;

    uint32_t Version() const { return m_version; }
    EChipType ChipType() const { return m_chipType; }
    const std::string& BuildInfo() const { return m_buildInfo; }
    // The messages as the reader will define them (message ids after any shift).
    const std::vector<EnumValsRecord>& Messages() const { return m_messages; }

    // Whether the text format enciphers this plaintext line of the section.
    static bool EnciphersEnumVals(const std::string& line);
    static bool EnciphersEnums(const std::string& line); // Enums and SigEnums

private:
    // The plaintext EnumVals line of a message.
    std::string EnumValsLine(const EnumValsRecord& record, const std::string& level) const;

    uint32_t m_version = 0;
    EChipType m_chipType = CHIP_MV210;
    std::string m_buildInfo;
    std::vector<EnumValsRecord> m_messages;
    // The texts the messages' views point into; shared by copies, never moved.
    std::shared_ptr<std::deque<std::string>> m_texts = std::make_shared<std::deque<std::string>>();
    std::vector<std::string> m_levels;    // the level word of each message as written
    std::vector<std::string> m_structs;   // one JSON line each
    std::vector<std::string> m_unions;
    std::vector<std::string> m_enums;     // comma lines, then JSON lines
    std::vector<std::string> m_sigEnums;
    std::vector<std::string> m_sigStructs;

    friend class CDatabaseSourceReader;
};
