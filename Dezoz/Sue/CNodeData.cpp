/*
 * Supplies what the definition parsers share: pointers to the type caches of the one data manager,
 * and checked reading of array dimensions. Bad dimensions are reported by exceptions, which the
 * parser that reads the text must catch.
 */
#include "CNodeData.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <stdexcept>
#include <strings.h>

CNodeData::CNodeData()
    : m_pStructs(CSueDataManager::Instance().GetStructsMap()),
      m_pEnums(CSueDataManager::Instance().GetEnumsMap()),
      m_pUnions(CSueDataManager::Instance().GetUnionsMap())
{
}

namespace {

// The range is tested on the double, before the int is used, because cJSON cuts an oversized
// number down to the int range.
int Dimension(const cJSON* value, const std::string& member)
{
    if (!cJSON_IsNumber(value))
        throw std::runtime_error("a dimension of " + member + " is no number");
    const double n = value->valuedouble;
    if (n < 0 || n > CNodeData::kMaxArrayItems)
        throw std::runtime_error("dimension " + std::to_string(value->valueint) + " of " + member +
                                 " is out of bounds (0 to " + std::to_string(CNodeData::kMaxArrayItems) + ")");
    return value->valueint;
}

} // namespace

std::vector<int> CNodeData::ReadDims(const cJSON* dims, const std::string& member)
{
    if (!dims || cJSON_IsNull(dims))
        return {1};
    if (cJSON_IsNumber(dims))
        return {Dimension(dims, member)};
    if (!cJSON_IsArray(dims))
        return {};
    std::vector<int> values;
    long long items = 1;
    for (int i = 0; i < cJSON_GetArraySize(dims); ++i) {
        values.push_back(Dimension(cJSON_GetArrayItem(dims, i), member));
        // A zero counts as one, so it cannot hide the other factors: [256, 0, 512] gives 131072
        // and is refused. Testing after each factor keeps the product far from overflow.
        items *= std::max(values.back(), 1);
        if (items > kMaxArrayItems)
            throw std::runtime_error("the dimensions of " + member + " hold more than " +
                                     std::to_string(kMaxArrayItems) + " items");
    }
    return values;
}

bool CNodeData::IsKey(const cJSON* item, const char* key)
{
    return item->string && strcasecmp(item->string, key) == 0;
}
