#pragma once
#include "CDatabaseKey.h"
#include "CDatabaseTables.h"
#include "DbLoadReport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CLineCipher;

// Reads a database text into a new CDatabaseTables. The version, chip type and build
// information start from the previous load's and change only where the text sets them.
//
// The tables keep the text: records are views into it. The lines of an EnumVals section are
// read in blocks on several threads, which Parse starts and joins: first each line is
// deciphered in place (an enciphered line's plaintext is at most half its length), then the
// plaintexts are moved together to the front of the text, whose freed pages go back to the
// system, and then the lines are read into records, each at its line's place; the records
// keep file order, so the first definition of a key still wins. Structs and Unions lines are
// deciphered in place on several threads too, then read in file order. Nothing else keeps
// views into the text, so what the other sections held is freed too. One parser serves one
// thread.
class CDatabaseParser {
public:
    enum class ESection { None, DbVersion, BuildInfo, EnumVals, Structs, Unions, Enums, SigEnums, SigStructs };

    CDatabaseParser(const CDatabaseKey& key, const CDatabaseTables& previous);
    ~CDatabaseParser();
    CDatabaseParser(const CDatabaseParser&) = delete;
    CDatabaseParser& operator=(const CDatabaseParser&) = delete;

    // Once per parser.
    void Parse(CTextBuffer text);
    // The finished tables with the message index numbered. The parser is spent afterwards.
    std::unique_ptr<CDatabaseTables> Finish();

    // EnumVals lines dropped because their message id or attribute is no 32-bit number.
    uint32_t SkippedLines() const { return m_skipped; }
    // What the text held beside its tables (version, dropped lines, where it was cut).
    DbLoadReport Report() const;

    // The section a line opens (the whole line, case ignored), or None.
    static ESection SectionOf(std::string_view line);
    static const char* SectionName(ESection section);
    static bool IsEndLine(std::string_view line);
    // A DbVersion line: the version, and the chip type after the first comma when there is one.
    static void ReadVersionLine(std::string_view line, uint32_t& version, EChipType& chip);
    static int GetPrintLevel(std::string_view word);

    // Number readers. Lenient ones skip leading blanks, honour a sign, take digits up to the
    // first other character (none gives 0) and saturate; the strict one needs a digit and a
    // value that fits in 32 bits.
    static uint32_t LenientU32(std::string_view text);
    static int32_t LenientI32(std::string_view text);
    static int64_t LenientI64(std::string_view text);
    static bool StrictU32(std::string_view text, uint32_t& value);

    // The built-in structure definition every Structs section starts with.
    static const char* const kOsaCfgParam;

private:
    void ReadSection(ESection section, std::string_view& text);
    // Reads an EnumVals section up to its end line; whether there was one.
    bool ReadEnumValsSection(std::string_view& text);
    // Reads a Structs or Unions section up to its end line into texts; whether there was one.
    bool ReadJsonSection(CDatabaseTables::TextMap& texts, std::string_view& text);
    // Deciphers lines of the text in place, on several threads when there are many; each view
    // then holds its line's plaintext.
    void DecipherInPlace(std::vector<std::string_view>& lines);
    void ReadContent(ESection section, std::string_view line);
    // The plaintext of an enciphered line, valid until the next call.
    std::string_view Decipher(std::string_view line);
    // What one EnumVals line is: before it is read (Plain, Enciphered) and after.
    enum class ELine : uint8_t { Empty, Plain, Enciphered, Record, Skipped, SkippedEnciphered };
    // The plaintext of one EnumVals line; an enciphered one is deciphered in place.
    static std::string_view Plaintext(char* line, size_t size, CLineCipher& cipher, ELine& kind);
    // One EnumVals plaintext read on its own into record: Record, or why it was skipped.
    static ELine ParseEnumVals(std::string_view line, ELine kind, EChipType chip, EnumValsRecord& record);
    // The lines' count and where every kLinesPerReader-th line starts, as ReadSection finds them.
    struct LineBlocks {
        uint64_t firstLineNo = 0;
        size_t lines = 0;
        size_t end = 0; // offset in the text just past the last line's end
        std::vector<size_t> starts;
    };
    // Reads the blocks on several threads, then keeps the records in file order.
    void ReadEnumValsLines(const LineBlocks& blocks);
    // Moves the lines' plaintexts to the end of the kept text, in order, and frees the rest
    // of the section; the views then point to the moved texts.
    void KeepPlaintexts(std::vector<std::string_view>& lines, const std::vector<ELine>& kinds, size_t sectionEnd);
    void CountSkipped(ELine line, uint64_t lineNo);
    void ReadJsonText(CDatabaseTables::TextMap& texts, std::string_view line);
    void ReadEnums(std::string_view line);
    void ReadSigEnums(std::string_view line);
    void ReadSigStructs(std::string_view line);
    // Members of the root object's first member, or false when the line is no JSON.
    template <class Visit>
    bool VisitJsonEnum(std::string_view line, Visit&& visit);

    std::unique_ptr<CDatabaseTables> m_tables;
    CTextBuffer* m_text = nullptr; // the tables' copy of the text
    size_t m_kept = 0;             // its first bytes, which hold the records' plaintexts
    const CDatabaseKey m_key;
    std::unique_ptr<CLineCipher> m_cipher;
    std::string m_plain;
    uint64_t m_lineNo = 0;
    uint32_t m_skipped = 0;
    uint32_t m_undeciphered = 0; // enciphered lines whose plaintext has no place in their section
    bool m_versionFound = false;
    ESection m_lastComplete = ESection::None;
    ESection m_cut = ESection::None;
};
