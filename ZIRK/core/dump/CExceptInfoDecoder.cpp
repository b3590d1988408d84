/*
 * Turns an exception dump into text and extracts its omnitrace bytes. Decode reads the PLAT
 * section first, because a record in it fills the KeyInfo that locates the other sections.
 * DecodeSection walks one section through a SectionReader and passes each present slot to
 * RecordText, which prints it raw or typed. Reads beyond the file throw, and Decode turns that
 * into a FAILED block after the text made so far. OmnitraceBytes works later from the same KeyInfo
 * and reports range errors by return value.
 */
#include "CExceptInfoDecoder.h"

#include "LittleEndian.h"
#include "core/CLog.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <vector>

namespace {

constexpr const char* kDecodeTag = "CExceptInfoDumpDlg::OnEnUpdateMfceditbrowseExceptDumpFile";

// Data the file does not hold; ends the decode with a FAILED block.
class CutShort : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the file from a position, refusing what lies beyond its end.
class SectionReader {
public:
    SectionReader(std::span<const uint8_t> file, size_t at, const char* section)
        : m_file(file), m_pos(at), m_section(section)
    {
    }

    std::span<const uint8_t> Take(size_t count, const std::string& what)
    {
        // The position is tested first because the subtraction is unsigned and would wrap. With
        // 100 bytes and position 98, a request for 4 finds 2 left and throws; a request for 0 at
        // position 100 passes.
        if (m_pos > m_file.size() || m_file.size() - m_pos < count)
            throw CutShort(fmt::format("{} section: {} ({} bytes at offset {}) runs past the end of the file "
                                       "({} bytes)",
                                       m_section, what, count, m_pos, m_file.size()));
        const auto bytes = m_file.subspan(m_pos, count);
        m_pos += count;
        return bytes;
    }
    uint16_t U16(const std::string& what) { return LoadLe16(Take(2, what), 0); }

private:
    std::span<const uint8_t> m_file;
    size_t m_pos;
    const char* m_section;
};

// A slot header as stored: the type number lies above the two low bits of idFlags, and length
// counts the data bytes.
struct Slot {
    uint16_t idFlags = 0;
    uint16_t length = 0;
};

void DecodeSection(std::span<const uint8_t> file, size_t at, const char* name, const CExceptInfoDecoder::Enums& enums,
                   IStructLines& lines, CExceptInfoDecoder::KeyInfo& key, std::string& text)
{
    SectionReader reader(file, at, name);
    const uint16_t mask = reader.U16("the presence mask");
    // Headers run up to the highest set bit, gaps included. Mask 0x0005 gives 3 slots, so the data
    // starts at 2 + 3 * 4 = 14 bytes into the section, and slot 1 has a header but no data.
    const int slots = mask == 0 ? 0 : std::bit_width(mask);
    std::vector<Slot> headers(static_cast<size_t>(slots));
    for (int i = 0; i < slots; ++i) {
        const auto header = reader.Take(4, fmt::format("slot header {}", i));
        headers[size_t(i)] = {LoadLe16(header, 0), LoadLe16(header, 2)};
    }
    for (int i = 0; i < slots; ++i) {
        if (!(mask & (1u << i)))
            continue;
        const auto data = reader.Take(headers[size_t(i)].length, fmt::format("the data of slot {}", i));
        // Text grows record by record, so what was decoded before a later throw is kept.
        text += CExceptInfoDecoder::RecordText(headers[size_t(i)].idFlags, data, enums, lines, key);
        text += "\n";
    }
}

} // namespace

// The record is kept as raw file bytes and each field is loaded on request, which keeps the result
// independent of the host's byte order.
uint32_t CExceptInfoDecoder::KeyInfo::OmnitraceStart() const
{
    return LoadLe32(bytes, 12);
}

uint16_t CExceptInfoDecoder::KeyInfo::OmnitraceWritePos() const
{
    return LoadLe16(bytes, 16);
}

uint16_t CExceptInfoDecoder::KeyInfo::OmnitraceLength() const
{
    return LoadLe16(bytes, 18);
}

// Reads four bytes from at, so at may be 36 at most in the 40-byte record. Both outputs are set
// even when the section is absent.
bool CExceptInfoDecoder::KeyInfo::Section(size_t at, uint16_t& offset, uint16_t& length) const
{
    offset = LoadLe16(bytes, at);
    length = LoadLe16(bytes, at + 2);
    return offset != 0 && length != 0;
}

std::string CExceptInfoDecoder::RawText(std::span<const uint8_t> data)
{
    std::string text;
    // Two digits and one separator for each byte.
    text.reserve(data.size() * 3);
    for (size_t i = 0; i < data.size(); ++i) {
        text += fmt::format("{:02X}", data[i]);
        // Separators stand only between bytes: 17 bytes give a full line of 16 and a second line
        // with one pair and no trailing newline.
        if (i + 1 < data.size())
            text += (i + 1) % 16 == 0 ? '\n' : ' ';
    }
    return text;
}

std::string CExceptInfoDecoder::RecordText(uint16_t idFlags, std::span<const uint8_t> data, const Enums& enums,
                                           IStructLines& lines, KeyInfo& key)
{
    if (idFlags & 0x3)
        return RawText(data);
    // For example, idFlags 0x0014 has both low bits clear and gives type 5.
    const uint32_t type = idFlags >> 2;
    // The map is keyed by name, so the value needs a linear search; if two members share a value,
    // the first in name order wins.
    const auto member =
        std::find_if(enums.begin(), enums.end(), [&](const auto& entry) { return entry.second == type; });
    if (member == enums.end())
        return fmt::format("Can't find the struct's def : {}", type);
    constexpr std::string_view kPrefix = "ZIRK_";
    if (!member->first.starts_with(kPrefix))
        return fmt::format("Invalid struct name : {}", member->first);
    const std::string structName = member->first.substr(kPrefix.size());
    std::string text;
    for (const std::string& line : lines.Lines(structName, data))
        text += line + "\n";
    if (structName == kKeyInfoStruct) {
        // Cleared first so that a record shorter than 40 bytes leaves its missing fields zero,
        // which reads as no omnitrace data and absent sections.
        key.bytes.fill(0);
        std::copy_n(data.begin(), std::min(data.size(), kKeyInfoSize), key.bytes.begin());
    }
    return text;
}

CExceptInfoDecoder::Result CExceptInfoDecoder::Decode(std::span<const uint8_t> file, const Enums& enums,
                                                      IStructLines& lines)
{
    Result result;
    if (enums.empty()) {
        result.message = "Can't find enum 'FlashDumpEnums_e', check it please!";
        return result;
    }
    std::string& text = result.text;
    try {
        text += "PLAT:\n";
        DecodeSection(file, 0, "PLAT", enums, lines, result.key, text);
        struct Named {
            const char* name;
            size_t at;
            const char* missing; // the box when the section is absent; null when it may be
        };
        const Named sections[] = {{"PHY", 24, "Can't get phy dump offset info!"},
                                  {"PS", 28, "Can't get ps dump offset info!"},
                                  {"CUST", 36, nullptr}};
        for (const Named& section : sections) {
            uint16_t offset = 0, length = 0;
            // The length only tells whether the section is present; how far it reaches follows
            // from its own mask and slot headers.
            if (!result.key.Section(section.at, offset, length)) {
                if (!section.missing)
                    continue;
                result.message = section.missing;
                text.clear();
                return result;
            }
            text += fmt::format("{}:\n", section.name);
            DecodeSection(file, offset, section.name, enums, lines, result.key, text);
        }
        // Set last, so a decode that throws in any section does not offer the omnitrace save.
        result.askOmnitrace = result.key.HasOmnitrace();
    } catch (const std::exception& e) {
        result.failure = fmt::format("Open except info file failed, {}", e.what());
        text += fmt::format("\nFAILED!!!\n{}\n", result.failure);
        ZLOG_AS(LL_WARNING, kDecodeTag, "%s", result.failure.c_str());
    }
    return result;
}

bool CExceptInfoDecoder::OmnitraceBytes(std::span<const uint8_t> file, const KeyInfo& key, std::string& bytes,
                                        std::string& error)
{
    bytes.clear();
    // Signed 64-bit values let the differences below go negative without wrapping. With start
    // 1000, length 200 and write position 1050, first is 150 and second is 50.
    const int64_t start = key.OmnitraceStart();
    const int64_t writePos = key.OmnitraceWritePos();
    const int64_t first = int64_t(key.OmnitraceLength()) - writePos + start;
    const int64_t second = writePos - start;
    const auto beyond = [&](int64_t at, int64_t count, const char* what) {
        // A negative offset is refused before the casts to unsigned. Each call passes a positive
        // count.
        if (at >= 0 && uint64_t(at) <= file.size() && uint64_t(count) <= file.size() - uint64_t(at))
            return false;
        error = fmt::format("The omnitrace data's {} ({} bytes at offset {}) runs past the end of the dump "
                            "({} bytes)",
                            what, count, at, file.size());
        return true;
    };
    // A part whose count is zero or negative is skipped and is no error.
    if (first > 0) {
        if (beyond(writePos, first, "first part"))
            return false;
        bytes.append(reinterpret_cast<const char*>(file.data()) + writePos, size_t(first));
    }
    if (second > 0) {
        if (beyond(start, 2, "mask"))
            return false;
        const uint16_t mask = LoadLe16(file, size_t(start));
        // A mask with two bits set puts the second part at start + 2 + 8. If this part fails its
        // check, bytes already holds the first one, so callers may use it only when the result is
        // true.
        const int64_t at = start + 2 + 4 * int64_t(std::popcount(mask));
        if (beyond(at, second, "second part"))
            return false;
        bytes.append(reinterpret_cast<const char*>(file.data()) + at, size_t(second));
    }
    return true;
}
