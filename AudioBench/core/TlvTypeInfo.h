#pragma once
#include <cstdint>
#include <string>

// What an audio cell type means: the parameter structure, its instance, and for speech
// types the direction; mode and audio device come with the cell. The same record is the key
// of the keyed lookups (the caller fills all but type).
struct TlvTypeInfo {
    std::string structName; // structure definition in the database
    std::string varName;    // the structure's instance
    int32_t direct = -1;    // 0 TX, 1 RX, -1 none
    int32_t mode = -1;      // 0 NB, 1 WB, 2 VOIP, -1 not given
    int32_t device = -1;    // 0 Handset, 1 Headset 3pole, 2 Headset 4pole, 3 Handsfree, -1 not given
    uint32_t type = 0;      // the base cell type (mode/device bits clear)
};
