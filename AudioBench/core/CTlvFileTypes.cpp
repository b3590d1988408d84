// The type list of CTlvFile: naming of cell types, keyed access and the text dump.
#include "CTlvFile.h"

#include "core/CLog.h"
#include "platform/CReplacingFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string_view>

namespace tlv {

namespace {

constexpr std::string_view kSpeechPrefix = "AUDIO_CFG_TLV_SPEECH";
constexpr std::string_view kCodecPrefix = "AUDIO_CFG_TLV_CODEC";
constexpr std::string_view kLogCtrlPrefix = "AUDIO_CFG_TLV_LOG_CTRL";
constexpr std::string_view kAmrPrefix = "AUDIO_CFG_TLV_AMR";
// The mode and device code sits in bits 16 to 19 of a cell type; the listed types are expected to
// have these bits clear.
constexpr uint32_t kCodeShift = 16;

// Indexed by the mode and device numbers that SpeechCode and CodecCode pack, so the order is part
// of the encoding.
const char* const kModeNames[] = {"NB/", "WB/", "VOIP/"};
const char* const kDeviceNames[] = {"Handset", "Headset 3pole", "Headset 4pole", "Handsfree"};

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads as many characters of b as a has.
    // tolower needs the unsigned char cast, as negative values are undefined for it.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The name without its first n characters (empty when it has no more).
std::string After(const std::string& name, size_t n)
{
    // GetTypeName skips a prefix and its underscore; for a name that is just the prefix, n is past
    // the end and substr would throw.
    return n < name.size() ? name.substr(n) : std::string();
}

std::string Trimmed(std::string_view text)
{
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// Pieces between separators; a run of them counts as one, those at either end are ignored.
std::vector<std::string> SplitPieces(std::string_view text)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start < text.size()) {
        // Without a further underscore, find returns npos and min turns it into the text's end;
        // start then passes the end and the loop stops. "TX__AEC_" gives TX and AEC.
        const size_t end = std::min(text.find('_', start), text.size());
        if (end > start)
            pieces.push_back(Trimmed(text.substr(start, end - start)));
        start = end + 1;
    }
    return pieces;
}

// Packs the pair into 0 to 11: modes 0 and 1 with devices 0 to 2 take 0 to 5, their device 3 takes
// 6 and 7, and mode 2 takes 8 to 11. Mode 1 with device 2 is 5, with device 3 it is 7.
uint32_t SpeechCode(int32_t mode, int32_t device)
{
    // Mode 2 must be tested before device 3: mode 2 with device 3 is 11, while the next rule would
    // give 8, the code of mode 2 with device 0.
    if (mode == 2)
        return static_cast<uint32_t>(device + 8);
    if (device == 3)
        return static_cast<uint32_t>(mode + 6);
    return static_cast<uint32_t>(mode * 3 + device);
}

uint32_t CodecCode(int32_t mode, int32_t device)
{
    // Plain four devices per mode, unlike SpeechCode: mode 1 with device 2 is 6 here and 5 there.
    return static_cast<uint32_t>(mode * 4 + device);
}

uint32_t WithCode(uint32_t type, uint32_t code)
{
    // The mask keeps a code out of range from spilling into neighbouring bits. Code 5 on type
    // 0x000100 gives 0x050100.
    return type | ((code & 0xF) << kCodeShift);
}

// Reverses SpeechCode: 5 gives 5 / 3 = 1 and 5 % 3 = 2, "WB/Headset 4pole"; 7 gives
// "WB/Handsfree"; 9 keeps mode 2 and takes device 9 & 3 = 1, "VOIP/Headset 3pole". Codes 12 to 15
// read like 8 to 11, so a four-bit code stays within the name tables.
std::string SpeechModeDevice(uint32_t code)
{
    uint32_t mode = 2;
    uint32_t device = code & 3;
    if (code <= 5) {
        mode = code / 3;
        device = code % 3;
    } else if (code <= 7) {
        mode = code & 1;
        device = 3;
    }
    return std::string(kModeNames[mode]) + kDeviceNames[device];
}

std::string CodecModeDevice(uint32_t code)
{
    const uint32_t mode = code >> 2;
    // Code 6 splits into mode 1 and device 2, "WB/Headset 4pole". Mode values 2 and 3 both read as
    // VOIP.
    const char* modeName = mode == 1 ? "WB/" : mode == 0 ? "NB/" : "VOIP/";
    return std::string(modeName) + kDeviceNames[code & 3];
}

std::string HexBytes(const tlv_cell& cell)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(cell.value.size() * 2);
    for (uint8_t b : cell.value) {
        // High half first, two digits a byte without separators: 0A F0 becomes "0AF0".
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0xF];
    }
    return hex;
}

std::string Line(const char* format, auto... args)
{
    // Measured first, then written, so a long cell value is not cut off by a fixed buffer.
    const int size = std::snprintf(nullptr, 0, format, args...);
    std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, format, args...);
    return text + "\r\n";
}

} // namespace

void CTlvFile::SetTypeMap(const std::map<std::string, uint32_t>& members)
{
    // An empty enumeration keeps the list in use instead of wiping it.
    if (members.empty()) {
        ZLOG_WARNING("Type map is null!!!!!!");
        return;
    }
    // GetTypeName only appends, so the old records must go first. The map hands the members over
    // sorted by name, which fixes the order in which lookups meet them.
    m_types.clear();
    for (const auto& [name, value] : members)
        GetTypeName(name, value);
}

// Turns one member name into a record, choosing the layout by prefix; names with another prefix
// are left out. An exception is logged and costs just this member, so SetTypeMap goes on with the
// next.
void CTlvFile::GetTypeName(const std::string& name, uint32_t value)
{
    try {
        TlvTypeInfo info;
        info.type = value;
        if (name.starts_with(kSpeechPrefix)) {
            // "AUDIO_CFG_TLV_SPEECH_TX_AEC_main" splits into TX, AEC and main: direct 0, structure
            // AecConfig_t, variable main. With fewer than three pieces no record is made.
            const std::vector<std::string> pieces = SplitPieces(After(name, kSpeechPrefix.size() + 1));
            if (pieces.size() < 3)
                return;
            info.structName = GetDefinedStructName(pieces[1]);
            info.varName = pieces[2];
            info.direct = pieces[0] == "TX" ? 0 : 1;
        } else if (name.starts_with(kCodecPrefix)) {
            // This and the two branches below take the whole remainder as the variable name,
            // underscores included, and leave direct at its default in TlvTypeInfo.
            info.varName = After(name, kCodecPrefix.size() + 1);
            info.structName = GetDefinedStructName("CODEC");
        } else if (name.starts_with(kLogCtrlPrefix)) {
            info.varName = After(name, kLogCtrlPrefix.size() + 1);
            info.structName = GetDefinedStructName("LOGCTRL");
        } else if (name.starts_with(kAmrPrefix)) {
            info.varName = After(name, kAmrPrefix.size() + 1);
            info.structName = GetDefinedStructName("AMR");
        } else {
            return;
        }
        m_types.push_back(std::move(info));
    } catch (const std::exception& e) {
        ZLOG_WARNING("GetTypeName error: %s", e.what());
    }
}

std::string CTlvFile::GetDefinedStructName(const std::string& shortName) const
{
    const auto at = m_definedStructs.find(shortName);
    if (at != m_definedStructs.end())
        return at->second;
    // The empty result still goes into the record; GetDefinedShortName finds no short name for it
    // either.
    ZLOG_WARNING("Can't find the defined struct of '%s'", shortName.c_str());
    return {};
}

std::string CTlvFile::GetDefinedShortName(const std::string& structName) const
{
    for (const auto& [shortName, name] : m_definedStructs)
        if (name == structName)
            return shortName;
    return {};
}

bool CTlvFile::GetType(const TlvTypeInfo& key, uint32_t* type) const
{
    // The first record matching structure, variable and direction wins; mode and device play no
    // part until the code is added.
    const auto record = std::find_if(m_types.begin(), m_types.end(), [&key](const TlvTypeInfo& r) {
        return SameIgnoringCase(r.structName, key.structName) && SameIgnoringCase(r.varName, key.varName) &&
               r.direct == key.direct;
    });
    // A record with type 0 counts as not found. On failure the caller's type is left untouched.
    if (record == m_types.end() || record->type == 0) {
        ZLOG_WARNING("Can't find tlv type : %s, %s, %d, %d, %d", key.structName.c_str(), key.varName.c_str(), key.mode,
                     key.device, key.direct);
        return false;
    }
    // Codec goes first, so that a codec key with direct -1 still gets its mode and device code.
    // Other keys with -1 use the listed type as it is. For a listed 0x000100, mode 1 and device 2
    // give 0x060100 for codec and 0x050100 for speech.
    if (SameIgnoringCase(GetDefinedShortName(key.structName), "codec"))
        *type = WithCode(record->type, CodecCode(key.mode, key.device));
    else if (key.direct == -1)
        *type = record->type;
    else
        *type = WithCode(record->type, SpeechCode(key.mode, key.device));
    return true;
}

bool CTlvFile::SetValue(const TlvTypeInfo& key, uint32_t length, const uint8_t* value)
{
    uint32_t type = 0;
    if (!GetType(key, &type)) {
        ZLOG_WARNING("Can't find tlv type, struct: %s, var: %s, mode: %d, device: %d, direct: %d",
                     key.structName.c_str(), key.varName.c_str(), key.mode, key.device, key.direct);
        return false;
    }
    // Taken only after GetType, which reads the type list; that list is not covered by this lock.
    std::unique_lock lock(m_lock);
    if (!m_cells.AddCell(type, length, value)) {
        lock.unlock();
        ZLOG_WARNING("Value of %u bytes refused for struct: %s, var: %s: a cell holds at most %u bytes", length,
                     key.structName.c_str(), key.varName.c_str(), tlv_cell::kMaxLength);
        return false;
    }
    return true;
}

// Null has two causes: the key has no listed type, or the image holds no cell of that type. The
// second one logs the type that was looked for.
tlv_struct::CellPtr CTlvFile::GetValue(const TlvTypeInfo& key)
{
    uint32_t type = 0;
    if (!GetType(key, &type))
        return nullptr;
    tlv_struct::CellPtr cell;
    {
        std::shared_lock lock(m_lock);
        cell = m_cells.FindCell(type);
    }
    if (!cell)
        ZLOG_WARNING("Can't find tlv object, struct: %s, var: %s, mode: %d, device: %d, direct: %d, type: %u",
                     key.structName.c_str(), key.varName.c_str(), key.mode, key.device, key.direct, type);
    return cell;
}

std::string CTlvFile::GetTypeDesc(uint32_t type) const
{
    // Clears bits 16 to 19 to get back the listed type: 0x050100 becomes 0x000100, with code 5
    // described separately.
    const uint32_t base = type & 0xFFF0FFFF;
    const auto record =
        std::find_if(m_types.begin(), m_types.end(), [base](const TlvTypeInfo& r) { return r.type == base; });
    if (record == m_types.end())
        return {};
    const std::string shortName = GetDefinedShortName(record->structName);
    const uint32_t code = (type >> kCodeShift) & 0xF;
    if (record->direct == 0 || record->direct == 1)
        return shortName + "/" + record->varName + (record->direct == 0 ? "/TX/" : "/RX/") + SpeechModeDevice(code);
    if (record->direct == -1 && SameIgnoringCase(shortName, "codec"))
        return shortName + "/" + record->varName + "/" + CodecModeDevice(code);
    return shortName + "/" + record->varName;
}

// Collects cells by bits 8 to 23 of their type, ignoring the low byte, so a cell is found even
// when its exact type is not listed. The result runs by ascending key and, within a key, in the
// order of the cell list.
std::vector<tlv_struct::CellPtr> CTlvFile::GetModeDeviceCells(int32_t mode, int32_t device)
{
    // Log control and AMR stay out: their types carry no mode and device.
    static const std::set<std::string> kGroups = {"EQ", "AEC", "AGC", "DRC", "ANS", "CODEC"};
    std::set<uint32_t> keys;
    for (const TlvTypeInfo& record : m_types) {
        const std::string shortName = GetDefinedShortName(record.structName);
        if (!kGroups.contains(shortName))
            continue;
        const uint32_t code =
            SameIgnoringCase(shortName, "codec") ? CodecCode(mode, device) : SpeechCode(mode, device);
        // The set merges records that differ only in the low byte: 0x000101 and 0x000102 with code
        // 5 both give 0x050100. Without it their cells would be returned twice.
        keys.insert(WithCode(record.type, code) & 0xFFFF00);
    }
    std::vector<tlv_struct::CellPtr> snapshot;
    {
        std::shared_lock lock(m_lock);
        // Only the list of pointers is copied under the lock; the matching below runs without it.
        snapshot = m_cells.Cells();
    }
    std::vector<tlv_struct::CellPtr> cells;
    for (uint32_t key : keys)
        for (const tlv_struct::CellPtr& cell : snapshot)
            if ((cell->type & 0xFFFF00) == key)
                cells.push_back(cell);
    return cells;
}

std::string CTlvFile::FormatText()
{
    const std::string path = IsOpen() ? GetFilePath() : std::string();
    // This is the size of the open file on disk, which can differ from the image in memory after
    // cells were changed or a buffer was loaded.
    const long size = IsOpen() ? static_cast<long>(GetLength()) : 0;
    NvmHeader nvm;
    Header header;
    std::vector<tlv_struct::CellPtr> cells;
    {
        // Headers and cells are copied under one lock so that the dump shows a single state. Its
        // totallen and ChkSum are those of the last load or build.
        std::shared_lock lock(m_lock);
        nvm = m_nvm;
        header = m_header;
        cells = m_cells.Cells();
    }
    // A name that fills all 32 bytes has no ending zero, so the length is bounded.
    const std::string name(reinterpret_cast<const char*>(nvm.name.data()),
                           strnlen(reinterpret_cast<const char*>(nvm.name.data()), nvm.name.size()));
    std::string text = Line("File:%s, Size:%ld", path.c_str(), size) + "\r\n";
    text += "NVM Header:\r\n" + Line("name:%s", name.c_str()) + Line("BodySize:%u", unsigned{nvm.BodySize}) +
            Line("ChkSum:%u", unsigned{nvm.ChkSum}) + Line("Version:%u", unsigned{nvm.Version}) + "\r\n";
    text += "Header:\r\n" + Line("flag:%X", header.flag) + Line("headerlen:%u", header.headerlen) +
            Line("totallen:%u", header.totallen) + Line("version:%u", header.version) + "\r\n";
    text += "All data:\r\nType       len       value\r\n";
    for (const tlv_struct::CellPtr& cell : cells)
        text += Line("0x%06X(%s)   0x%X    0x%s", cell->type, GetTypeDesc(cell->type).c_str(), cell->length,
                     HexBytes(*cell).c_str());
    return text;
}

bool CTlvFile::SaveAsText(const std::string& path)
{
    std::string error;
    // FormatText takes and releases the image lock itself, so the file is written without it. A
    // failure is only logged, with no message box as in SaveAs.
    if (!CReplacingFile::ReplaceWith(path, FormatText(), CReplacingFile::ModeRule::keepOld, &error)) {
        ZLOG_WARNING("Open file %s failed, error: %d", path.c_str(), errno);
        return false;
    }
    return true;
}

} // namespace tlv
