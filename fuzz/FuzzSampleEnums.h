#pragma once
// The members of an enumeration of the sample database source (samples/db/mv220.json,
// json_enums), for targets whose reader takes them from the loaded database: read once per
// process, so every input meets the same types.
#include <cjson/cJSON.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

namespace fuzzsupport {

inline std::map<std::string, uint32_t> SampleEnum(const char* name)
{
    std::ifstream in(ZIRK_SAMPLE_DB);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_Parse(text.c_str()), cJSON_Delete);
    std::map<std::string, uint32_t> members;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(root.get(), "json_enums"))
    {
        const cJSON* member = nullptr;
        cJSON_ArrayForEach(member, cJSON_GetObjectItemCaseSensitive(item, name))
            members[member->string] = static_cast<uint32_t>(member->valuedouble);
    }
    // Without them the target would test nothing of the types: the sample must keep them.
    if (members.empty())
        std::abort();
    return members;
}

} // namespace fuzzsupport
