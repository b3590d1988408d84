#pragma once

// Chip family of a loaded signal database. The database may name any number; these
// are the families the system knows.
enum EChipType : int {
    CHIP_MV210 = 0,
    CHIP_MV240 = 20,
    CHIP_MV220 = 100, // also MV310 and MV320
    CHIP_MV400 = 200,
};

// Families whose message definitions carry a core column and whose lookups match the core.
constexpr bool ChipHasCore(EChipType chip)
{
    return chip == CHIP_MV220 || chip == CHIP_MV400;
}
