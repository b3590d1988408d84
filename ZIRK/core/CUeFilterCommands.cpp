/*
 * Builds the AT command texts for the hardware and software log filters, parses their replies and
 * loads the names shown for owners and modules. The hardware side is a single mask, with Bit and
 * GroupPosition placing each item. The software side keeps packed levels per owner: ParseSwReply
 * fills them, ModuleLevel and SetModuleLevel reach single modules, and HexText turns them back
 * into text for the write commands. Category links an owner's display name to one of the module
 * tables that ReadNameTables fills.
 */
#include "CUeFilterCommands.h"
#include "TextConversion.h"

#include "core/CUtil.h"

#include <cctype>
#include <cstdio>

namespace {

constexpr const char* kSwPrefix = "AT+MVULGCFG = swLogFilterLevel, ";

struct GroupPos {
    const char* name;
    int position;
};
// Bit positions differ from the tree's order: BP is second in the tree but sits at position 3.
constexpr GroupPos kPositions[] = {{"AP", 0}, {"DP", 1}, {"CP", 2}, {"BP", 3}, {"PCU", 4}, {"HW", 5}};

struct CategoryRule {
    const char* text;
    int category;
};
// The order decides when a name contains several of these texts, as the first match wins. The
// number indexes kModuleEnums, so both tables must change together.
constexpr CategoryRule kCategoryRules[] = {{"PLAT", 2}, {"PS1", 3}, {"PS2", 4}, {"PHY", 1}, {"PCU", 0}, {"CUST", 5}};
constexpr const char* kModuleEnums[] = {"OmnitracePcuDumpModIdType_e", "OmnitracePhyModuleIdType",
                                         "OmnitracePlatModIdType_e",    "OmnitracePs1ModIdType",
                                         "OmnitracePs2ModIdType",       "OmnitraceCustModIdType_e"};
// The order the module enumerations are read in: PcuDump, Plat, Ps1, Ps2, Phy, Cust.
constexpr int kReadOrder[] = {0, 2, 3, 4, 1, 5};

} // namespace

const std::array<const char*, CUeFilterCommands::kGroups>& CUeFilterCommands::TreeGroups()
{
    static const std::array<const char*, kGroups> groups = {"AP", "BP", "CP", "DP", "PCU", "HW"};
    return groups;
}

std::vector<std::string> CUeFilterCommands::GroupItems(const std::string& group)
{
    if (group == "HW")
        return {"L", "H"};
    return {"L", "H", "HH"};
}

int CUeFilterCommands::GroupPosition(const std::string& group)
{
    for (const GroupPos& g : kPositions)
        if (group == g.name)
            return g.position;
    // Test for -1 before calling Bit, which would otherwise shift by a negative count.
    return -1;
}

uint32_t CUeFilterCommands::AllItemsMask()
{
    uint32_t mask = 0;
    // Five groups of three items fill bits 0 to 14, and HW at position 5 adds bits 15 and 16,
    // which gives 0x1FFFF.
    for (const char* group : TreeGroups())
        for (size_t item = 0; item < GroupItems(group).size(); ++item)
            mask |= Bit(GroupPosition(group), static_cast<Item>(item));
    return mask;
}

std::string CUeFilterCommands::HwReadCommand(bool online)
{
    return std::string("AT+MVULGCFG = ") + (online ? "online" : "offline") + "LogHwFilter, 0";
}

std::string CUeFilterCommands::HwWriteCommand(bool online, uint32_t mask)
{
    char value[16];
    std::snprintf(value, sizeof value, "0x%x", mask);
    return std::string("AT+MVULGCFG = ") + (online ? "online" : "offline") + "LogHwFilter, 1, " + value;
}

bool CUeFilterCommands::ParseHwReply(const std::vector<std::string>& lines, uint32_t& mask)
{
    if (lines.empty())
        return false;
    const std::string& last = lines.back();
    const size_t colon = last.rfind(':');
    if (colon == std::string::npos)
        return false;
    std::string text;
    for (char c : last.substr(colon + 1))
        if (c != ' ' && c != '\t')
            text.push_back(c);
    // The size test leaves a lone "0x" in place, so it is not mistaken for a prefix with digits
    // after it.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.erase(0, 2);
    if (text.empty())
        return false;
    uint64_t value = 0;
    for (char c : text) {
        const int digit = CUtil::HexDigitValue(c);
        if (digit < 0)
            return false;
        value = value * 16 + static_cast<unsigned>(digit);
        // Checked after each digit, so a long text cannot overflow the 64-bit value either. The
        // caller's mask is written only on success.
        if (value > 0xFFFFFFFFu)
            return false;
    }
    mask = static_cast<uint32_t>(value);
    return true;
}

int CUeFilterCommands::ModuleLevel(const LevelBytes& bytes, unsigned module)
{
    if (module >= kModules)
        return 0;
    // Module 5, for example, is in byte 1 at bits 2 and 3.
    return (bytes[module / 4] >> (2 * (module % 4))) & 3;
}

void CUeFilterCommands::SetModuleLevel(LevelBytes& bytes, unsigned module, int level)
{
    if (module >= kModules)
        return;
    const int shift = 2 * static_cast<int>(module % 4);
    uint8_t& byte = bytes[module / 4];
    // Clears the module's two bits before setting them, leaving its three neighbours alone. The
    // level is cut to two bits, so 5 is stored as 1.
    byte = static_cast<uint8_t>((byte & ~(3 << shift)) | ((level & 3) << shift));
}

CUeFilterCommands::LevelBytes CUeFilterCommands::Filled(int level)
{
    LevelBytes bytes;
    // 85 is binary 01010101, so the product repeats the level in all four fields: level 2 gives
    // 170, binary 10101010.
    bytes.fill(static_cast<uint8_t>((level & 3) * 85));
    return bytes;
}

std::string CUeFilterCommands::HexText(const LevelBytes& bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * bytes.size());
    for (uint8_t b : bytes) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 15]);
    }
    return text;
}

std::string CUeFilterCommands::SwReadCommand()
{
    return "AT+MVULGCFG = swLogFilterLevel, 0";
}

std::string CUeFilterCommands::OneOwnerWrite(uint32_t owner, const LevelBytes& bytes)
{
    return std::string(kSwPrefix) + "1, 3, " + std::to_string(owner) + ", " + HexText(bytes);
}

std::string CUeFilterCommands::AllOwnersWrite(const std::vector<LevelBytes>& owners)
{
    std::string text = std::string(kSwPrefix) + "1, 2, ";
    // The blocks follow each other without separators or owner numbers, so the vector's order
    // alone tells whose levels they are.
    for (const LevelBytes& bytes : owners)
        text += HexText(bytes);
    return text;
}

bool CUeFilterCommands::ParseSwReply(const std::vector<std::string>& lines, OwnerBytes& owners,
                                     std::vector<std::string>& notes)
{
    // Results and notes are collected locally, so a bad line halfway leaves both of the caller's
    // containers as they were.
    OwnerBytes read;
    std::vector<std::string> told;
    uint32_t owner = 0;
    for (const std::string& line : lines) {
        // Lines without the marker are skipped and use up no owner number.
        if (line.find("swLogFilterLevel[") == std::string::npos)
            continue;
        const size_t at = line.find("]:");
        if (at == std::string::npos)
            return false;
        const std::string hex = TrimBlanks(line.substr(at + 2));
        if (hex.size() % 2 != 0)
            return false;
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < hex.size(); i += 2) {
            const int high = CUtil::HexDigitValue(hex[i]);
            const int low = CUtil::HexDigitValue(hex[i + 1]);
            if (high < 0 || low < 0)
                return false;
            bytes.push_back(static_cast<uint8_t>(16 * high + low));
        }
        if (bytes.size() != kLevelBytes)
            told.push_back("owner " + std::to_string(owner) + ": " + std::to_string(bytes.size()) +
                           " level bytes, taken as 32");
        // Starts zeroed, so modules beyond a short line's bytes read as level 0; bytes past 32 are
        // ignored.
        LevelBytes levels{};
        for (size_t i = 0; i < bytes.size() && i < levels.size(); ++i)
            levels[i] = bytes[i];
        // The owner number counts accepted lines; the index in the line's brackets is not read.
        read[owner++] = levels;
    }
    owners = std::move(read);
    notes.insert(notes.end(), told.begin(), told.end());
    return true;
}

int CUeFilterCommands::Category(const std::string& ownerName)
{
    for (const CategoryRule& rule : kCategoryRules)
        if (ownerName.find(rule.text) != std::string::npos)
            return rule.category;
    return kNoCategory;
}

const char* CUeFilterCommands::ModuleEnum(int category)
{
    // kNoCategory falls outside the range and gives an empty name.
    return category >= 0 && category < kCategories ? kModuleEnums[category] : "";
}

std::string CUeFilterCommands::DisplayName(std::string enumerator)
{
    static const std::string prefix = "OMNITRACE_";
    // Searches afresh after each removal, so "OMNITRACE_A_OMNITRACE_B" becomes "A_B".
    for (size_t at; (at = enumerator.find(prefix)) != std::string::npos;)
        enumerator.erase(at, prefix.size());
    return enumerator;
}

bool CUeFilterCommands::ReadNameTables(const EnumLookup& lookup, NameTables& tables, std::string& missing,
                                       std::vector<std::string>& notes)
{
    const auto read = [&](const std::string& name, NameTable& table, bool modules) {
        std::map<std::string, uint32_t> members;
        if (!lookup(name, members)) {
            missing = name;
            return false;
        }
        for (const auto& [enumerator, value] : members) {
            // The limit applies to module tables alone; owner values are kept whatever their size.
            if (modules && value >= kModules) {
                notes.push_back(name + ": " + enumerator + " (" + std::to_string(value) + ") is above 127, not listed");
                continue;
            }
            // Members come in name order, so when two share a value the later name replaces the
            // earlier.
            table[value] = DisplayName(enumerator);
        }
        return true;
    };
    // Old contents go first. After a failure the tables hold just the enumerations read before the
    // missing one, so use them only when the result is true.
    tables = {};
    if (!read(kOwnerEnum, tables.owners, false))
        return false;
    for (int category : kReadOrder)
        if (!read(kModuleEnums[category], tables.modules[static_cast<size_t>(category)], true))
            return false;
    return true;
}
