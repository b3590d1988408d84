#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The AT commands of the "UE Filter" dialog (chip type 200) and the reading of their replies.
//
// Hardware filter: one 32-bit mask each for online and offline logging. A group at position p
// has its items "L", "H", "HH" in bits 3p, 3p+1, 3p+2; the positions are AP 0, DP 1, CP 2,
// BP 3, PCU 4, HW 5 (HW has no "HH"), so bits 17 and up are never set. A read's value is the
// last colon-separated part of the last reply line, in hexadecimal.
//
// Software filter: for each owner 32 bytes holding 128 two-bit module levels, module m at
// (byte[m / 4] >> 2 (m mod 4)) & 3. The read answers one line per owner, "...swLogFilterLevel[k]:"
// and the owner's bytes in hexadecimal; writes carry them in upper-case hexadecimal.
// Owners and their modules come from database enumerations: an owner's category (which module
// enumeration lists its modules) follows from the first of PLAT, PS1, PS2, PHY, PCU, CUST its
// display name contains. Pure functions; any thread.
class CUeFilterCommands {
public:
    // ---- hardware ----
    enum Item { ITEM_L = 0, ITEM_H = 1, ITEM_HH = 2 };
    static constexpr int kGroups = 6;
    // The groups as the tree shows them: AP, BP, CP, DP, PCU, HW.
    static const std::array<const char*, kGroups>& TreeGroups();
    // The items a group has: "L", "H", and "HH" for all but HW.
    static std::vector<std::string> GroupItems(const std::string& group);
    // A group's bit position; -1 for a name not in the table.
    static int GroupPosition(const std::string& group);
    static uint32_t Bit(int position, Item item) { return 1u << (3 * position + item); }
    // Every item set: 0x1FFFF.
    static uint32_t AllItemsMask();

    static std::string HwReadCommand(bool online);
    static std::string HwWriteCommand(bool online, uint32_t mask);
    // The mask from the last reply line; false without a line, a colon or hexadecimal digits
    // (blanks aside) after the last one, or a value above 32 bits.
    static bool ParseHwReply(const std::vector<std::string>& lines, uint32_t& mask);

    // ---- software ----
    static constexpr int kModules = 128;
    static constexpr int kLevelBytes = 32;
    static constexpr int kDefaultOwners = 16;
    using LevelBytes = std::array<uint8_t, kLevelBytes>;
    using OwnerBytes = std::map<uint32_t, LevelBytes>;

    static int ModuleLevel(const LevelBytes& bytes, unsigned module);
    static void SetModuleLevel(LevelBytes& bytes, unsigned module, int level);
    // Every module at one level: each byte level x 85.
    static LevelBytes Filled(int level);
    static std::string HexText(const LevelBytes& bytes);

    static std::string SwReadCommand();
    static std::string OneOwnerWrite(uint32_t owner, const LevelBytes& bytes);
    static std::string AllOwnersWrite(const std::vector<LevelBytes>& owners);

    // The owners' bytes from the read's reply lines, numbered from 0 in the order the lines
    // came. Each owner gets exactly 32 bytes, padded with zeros or cut; such lines are told in
    // `notes`. False (owners untouched) when a line has no "]:" or its text holds an odd
    // number of characters or one that is no hexadecimal digit.
    static bool ParseSwReply(const std::vector<std::string>& lines, OwnerBytes& owners,
                             std::vector<std::string>& notes);

    // ---- owners and modules ----
    static constexpr const char* kOwnerEnum = "OmnitraceOwnerIdType_e";
    static constexpr int kCategories = 6;
    static constexpr int kNoCategory = 6;
    using NameTable = std::map<uint32_t, std::string>;
    struct NameTables {
        NameTable owners;
        std::array<NameTable, kCategories> modules; // by category
    };
    // An enumeration's members by name (the database's lookup); false when it is missing.
    using EnumLookup = std::function<bool(const std::string& name, std::map<std::string, uint32_t>& members)>;

    static int Category(const std::string& ownerName);
    static const char* ModuleEnum(int category);
    // The enumerator's name with every "OMNITRACE_" removed.
    static std::string DisplayName(std::string enumerator);
    // The owner table and the six module tables, read in the order PcuDump, Plat, Ps1, Ps2,
    // Phy, Cust after the owners; false with the first missing enumeration's name. Modules
    // above 127 have no place in the level bytes and are left out (told in `notes`).
    static bool ReadNameTables(const EnumLookup& lookup, NameTables& tables, std::string& missing,
                               std::vector<std::string>& notes);
};
