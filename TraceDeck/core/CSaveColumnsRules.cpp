/*
 * Builds the column choices for an export and checks its message range, keeping no state between
 * calls. Items turns the column catalogue into pairs of name and tick, while CheckRange parses
 * both entries through ReadNumber and hands the numbers back even when it refuses them.
 */
#include "CSaveColumnsRules.h"

#include "CListColumn.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <map>

std::vector<std::pair<std::string, bool>> CSaveColumnsRules::Items(const CListColumn& columns)
{
    std::vector<std::pair<std::string, bool>> items;
    if (columns.Catalogue().empty())
        return items;
    std::map<std::string, bool> shown; // byte order
    // emplace keeps the first entry of a repeated name.
    for (const auto& column : columns.Catalogue())
        shown.emplace(column.Name, column.Index >= 0);
    const auto index = shown.find("Index");
    items.emplace_back("Index", index != shown.end() && index->second);
    for (const auto& [name, ticked] : shown)
        if (name != "Index")
            items.emplace_back(name, ticked);
    return items;
}

uint64_t CSaveColumnsRules::ReadNumber(const std::string& text)
{
    // Without a non-blank character this is npos, so the loop is skipped and 0 returned.
    size_t i = text.find_first_not_of(" \t");
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        // Tested before multiplying, which would wrap silently: 1844674407370955161 followed by 5
        // still fits, followed by 6 it ends here.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return std::numeric_limits<uint64_t>::max();
        value = value * 10 + digit;
    }
    return value;
}

bool CSaveColumnsRules::CheckRange(const std::string& fromText, const std::string& toText, uint64_t first,
                                   uint64_t last, uint64_t& from, uint64_t& to, std::string& logText)
{
    from = ReadNumber(fromText);
    to = ReadNumber(toText);
    if (to != 0 && from < to && from >= first && to <= last)
        return true;
    char text[512];
    std::snprintf(text, sizeof text,
                  "saving log index [from:%s--to:%s] are out of range.(Current log range is [%" PRIu64 ", %" PRIu64
                  "])",
                  fromText.c_str(), toText.c_str(), first, last);
    logText = text;
    return false;
}
