#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The AT commands of the "Log Filter" dialog (chip type 100) and the reading of their
// replies. The device reports its global log level in decimal after "\"logLevel\":" and the
// levels of its ten owners packed in one number after "\"logOwnerId&logOwnerLevel\":"
// (base from its prefix: 0x hexadecimal, a leading 0 octal, else decimal), owner i in bits
// 3i to 3i+2. Owners and levels are named by their index, which is also the value sent.
// Pure functions; any thread.
class CLogLevelCommands {
public:
    static constexpr int kOwners = 10;
    static constexpr int kLevels = 6; // DEBUG to ERROR; 6 and 7 have no name in the list
    using OwnerLevels = std::array<uint16_t, kOwners>;

    static constexpr const char* kReadCommand = "AT+MVPCFG?";
    static constexpr const char* kLevelKey = "\"logLevel\":";
    static constexpr const char* kOwnersKey = "\"logOwnerId&logOwnerLevel\":";

    static const std::array<const char*, kOwners>& OwnerNames();
    static const std::array<const char*, kLevels>& LevelNames();

    static std::string GlobalLevelCommand(int level);
    static std::string OwnerLevelCommand(int owner, int level);

    // The reply lines of the read command into the levels. False when a value after a key
    // holds no digit or does not fit 32 bits; the levels are then left as they were (a reply
    // half read would show levels the device never had together).
    static bool ParseLevels(const std::vector<std::string>& lines, uint16_t& logLevel, OwnerLevels& owners);
    static uint32_t PackOwnerLevels(const OwnerLevels& owners);

    // The state text: the global level's name, "Enable"/"Disable" for the hardware owner
    // (level 0 enables it), the other owners' level names; "Unknown" everywhere when !ok.
    static std::string StateText(bool ok, uint16_t logLevel, const OwnerLevels& owners);

    // Index of the list entry that the text names exactly, case ignored; -1 for none.
    static int FindLevel(const std::string& text);
    static int FindOwner(const std::string& text);
};
