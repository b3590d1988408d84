/*
 * Builds the AT command strings for log levels, reads the device's reply back into level numbers
 * and turns these into display text. ParseLevels finds each key in a line and hands the rest to
 * ReadUnsigned, which stops at the first character that is not a digit of the base.
 * PackOwnerLevels is the inverse of the owner unpacking there. The name tables serve both the text
 * output and the lookups, so their order fixes the numbers.
 */
#include "CLogLevelCommands.h"

#include "core/CUtil.h"
#include "trace/message/CZIRKMessage.h"

#include <cctype>
#include <strings.h>

namespace {

// The first match wins and its position is the result, so reordering a table changes what
// FindLevel and FindOwner return.
template <size_t N>
int FindName(const std::array<const char*, N>& names, const std::string& text)
{
    for (size_t i = 0; i < N; ++i)
        if (strcasecmp(names[i], text.c_str()) == 0)
            return static_cast<int>(i);
    return -1;
}

// A digit's value, above every base for a character that is none.
int DigitValue(char c)
{
    const int value = CUtil::HexDigitValue(c);
    // 99 fails the "below base" test for bases 8, 10 and 16 alike, so one comparison ends the
    // number at a foreign character.
    return value < 0 ? 99 : value;
}

// An unsigned number after leading blanks, as strtoul reads it (base 0: from the prefix);
// false without a digit or above 32 bits.
bool ReadUnsigned(const std::string& text, int base, uint32_t& value)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    // "0x1F" gives 31, "017" gives 15 and "17" gives 17. The prefix counts only with a hexadecimal
    // digit behind it; otherwise the leading 0 is itself the number's first octal digit.
    if (base == 0) {
        const bool hexPrefix = i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X');
        if (hexPrefix && i + 2 < text.size() && DigitValue(text[i + 2]) < 16) {
            base = 16;
            i += 2;
        } else {
            base = i < text.size() && text[i] == '0' ? 8 : 10; // "0x" alone reads as 0
        }
    }
    uint64_t number = 0;
    size_t digits = 0;
    for (; i < text.size() && DigitValue(text[i]) < base; ++i, ++digits) {
        number = number * static_cast<unsigned>(base) + static_cast<unsigned>(DigitValue(text[i]));
        // Checked after every digit: the number before the step fits 32 bits, so multiplying by at
        // most 16 cannot overflow the 64-bit variable.
        if (number > 0xFFFFFFFFu)
            return false;
    }
    value = static_cast<uint32_t>(number);
    return digits > 0;
}

} // namespace

const std::array<const char*, CLogLevelCommands::kOwners>& CLogLevelCommands::OwnerNames()
{
    static const std::array<const char*, kOwners> names = {
        "HARDWARE", "PHY ONLINE", "PHY OFFLINE", "PLAT AP", "PLAT CP",
        "PS1",      "PS2",        "CUSTOMER",    "PLAT AP2", "PLAT CP2"};
    return names;
}

const std::array<const char*, CLogLevelCommands::kLevels>& CLogLevelCommands::LevelNames()
{
    static const std::array<const char*, kLevels> names = {"DEBUG", "INFO", "VALUE", "SIGNAL", "WARNING", "ERROR"};
    return names;
}

std::string CLogLevelCommands::GlobalLevelCommand(int level)
{
    return "AT+MVPCFG=\"logLevel\"," + std::to_string(level);
}

std::string CLogLevelCommands::OwnerLevelCommand(int owner, int level)
{
    return "AT+MVPCFG=\"logOwnerId\"," + std::to_string(owner) + ",\"logOwnerLevel\"," + std::to_string(level);
}

bool CLogLevelCommands::ParseLevels(const std::vector<std::string>& lines, uint16_t& logLevel, OwnerLevels& owners)
{
    // Work goes on in copies, so an early return leaves the caller's values untouched; a key that
    // does not occur keeps its old value.
    uint16_t level = logLevel;
    OwnerLevels read = owners;
    for (const std::string& line : lines) {
        uint32_t value = 0;
        if (const size_t at = line.find(kLevelKey); at != std::string::npos) {
            if (!ReadUnsigned(line.substr(at + std::char_traits<char>::length(kLevelKey)), 10, value))
                return false;
            level = static_cast<uint16_t>(value);
        }
        // Tested apart from the first key, so one line may carry both; when a key comes again, the
        // later value replaces the earlier.
        if (const size_t at = line.find(kOwnersKey); at != std::string::npos) {
            if (!ReadUnsigned(line.substr(at + std::char_traits<char>::length(kOwnersKey)), 0, value))
                return false;
            // Three bits per owner: 0x11 is binary 010 001, which gives owner 0 level 1, owner 1
            // level 2 and the others 0.
            for (int i = 0; i < kOwners; ++i)
                read[static_cast<size_t>(i)] = static_cast<uint16_t>((value >> (3 * i)) & 7);
        }
    }
    logLevel = level;
    owners = read;
    return true;
}

uint32_t CLogLevelCommands::PackOwnerLevels(const OwnerLevels& owners)
{
    uint32_t packed = 0;
    // The mask keeps a level above 7 from spilling into the next owner's bits. Levels 1 and 2 for
    // owners 0 and 1 pack to 1 | 2 << 3 = 17.
    for (int i = 0; i < kOwners; ++i)
        packed |= (owners[static_cast<size_t>(i)] & 7u) << (3 * i);
    return packed;
}

std::string CLogLevelCommands::StateText(bool ok, uint16_t logLevel, const OwnerLevels& owners)
{
    const auto name = [ok](int level) -> std::string { return ok ? CZIRKMessage::GetLevelStr(level) : "Unknown"; };
    std::string text = "Loglevel:" + name(logLevel) + "\r\n";
    // Owner 0 is written as a switch instead of a level name, which is why the loop below starts
    // at 1.
    text += std::string(OwnerNames()[0]) + ":" + (ok ? (owners[0] == 0 ? "Enable" : "Disable") : "Unknown") + "\r\n";
    for (size_t i = 1; i < kOwners; ++i)
        text += std::string(OwnerNames()[i]) + ":" + name(owners[i]) + "\r\n";
    return text;
}

int CLogLevelCommands::FindLevel(const std::string& text)
{
    return FindName(LevelNames(), text);
}

int CLogLevelCommands::FindOwner(const std::string& text)
{
    return FindName(OwnerNames(), text);
}
