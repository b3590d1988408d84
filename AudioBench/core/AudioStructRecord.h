#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The structure the structure pane shows, as it was when shown: its key in the image (member
// empty), and the audio path button it belongs to (-1 when none).
struct AudioStructRecord {
    std::string structName;
    std::string member;
    int32_t direct = -1; // 0 TX, 1 RX, -1 none
    int32_t mode = -1;
    int32_t device = -1;
    int buttonId = -1;

    // Same structure, member, direction, mode and device (the button aside).
    bool SameKey(const AudioStructRecord& other) const
    {
        return structName == other.structName && member == other.member && direct == other.direct &&
               mode == other.mode && device == other.device;
    }
};

// One entry of the changed-structure list: the record with the structure's short name as its
// label, and its member lines in decimal ("<name> <value>", the first for the structure).
struct AudioChangedStruct {
    AudioStructRecord record;
    std::string label;
    std::vector<std::string> lines;
};
