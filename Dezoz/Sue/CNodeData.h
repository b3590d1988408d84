#pragma once
#include "CSueDataManager.h"

#include <string>
#include <vector>

struct cJSON;

// Base of the definition parsers: the three type caches they fill, and what the structure
// and union texts read alike.
class CNodeData {
public:
    CNodeData();
    virtual ~CNodeData() = default;

    CSueDataManager::StructMap* m_pStructs;
    CSueDataManager::EnumMap* m_pEnums;
    CSueDataManager::UnionMap* m_pUnions;

    // Bounds of the array dimensions a definition may give: each dimension, and all of a
    // member's dimensions multiplied, hold at most this many items.
    static constexpr int kMaxArrayItems = 65536;

protected:
    // The dimensions of "b": absent or null [1], a number, or an array of numbers; any other
    // type gives none. Throws std::runtime_error for dimensions out of bounds.
    static std::vector<int> ReadDims(const cJSON* dims, const std::string& member);
    // The key "packed" or "arraysize" in any letter case.
    static bool IsKey(const cJSON* item, const char* key);
};
