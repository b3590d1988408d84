/*
 * Turns log messages into tab-separated lines of decoded columns. The constructor fixes the
 * columns, whose order both TitleLine and Line follow, and sets up the filter that Line asks
 * first. For a message that passes, the agent fills a map of texts keyed by column name, and Line
 * lays them out.
 */
#include "DecodedLogListing.h"

#include "trace/decode/CColItem.h"
#include "trace/decode/CMessageAgent.h"
#include "trace/decode/MessageAddons.h"
#include "trace/filter/CFilterMgr.h"

#include <algorithm>
#include <map>

namespace {

// Column names and ordinals as in the list view's column menu.
const struct {
    const char* name;
    int ordinal;
} kColumns[] = {
    {"Index", 3},   {"Device", 1},   {"PC Time", 8},  {"UE Time", 11},
    {"ModuleName", 6}, {"SubName", 10}, {"Debug Level", 0}, {"Length", 4}, {"Message", 5},
};

// A cell must not break the tab-separated line it sits in.
std::string OneCell(std::string text)
{
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

} // namespace

DecodedLogListing::DecodedLogListing() : m_agent(std::make_unique<CMessageAgent>())
{
    for (const auto& column : kColumns) {
        CColItem item;
        item.Name = column.name;
        item.Ordinal = column.ordinal;
        m_columns.push_back(item);
    }
    // The filter manager is shared, and Line asks it about the same index 0.
    CFilterMgr::Instance().AddNewDefaultFilter(0);
}

// Defined here, where CMessageAgent is complete: the header only declares it, and unique_ptr needs
// the whole type to delete it.
DecodedLogListing::~DecodedLogListing() = default;

std::string DecodedLogListing::TitleLine() const
{
    std::string line;
    for (const CColItem& column : m_columns)
        line += (line.empty() ? "" : "\t") + column.Name;
    return line;
}

bool DecodedLogListing::Line(const std::shared_ptr<CZIRKMessage>& message, std::string& line)
{
    if (!CFilterMgr::Instance().IsFilterPass(0, message))
        return false;
    MessageAddons addons{message, 1};
    std::map<std::string, std::string> texts;
    m_agent->ExtractMessage(&addons, texts, m_columns); // a column without text stays empty
    line.clear();
    for (size_t i = 0; i < m_columns.size(); ++i) {
        // A column without text still gets its tab, which keeps later cells under their titles.
        if (i > 0)
            line += '\t';
        const auto found = texts.find(m_columns[i].Name);
        if (found != texts.end())
            line += OneCell(found->second);
    }
    return true;
}
