/*
 * Loads and saves column widths one configuration key per column, with Defaults fixing the names
 * and the order both directions rely on.
 */
#include "CFavoriteColumns.h"

#include "core/CXMLAdapter.h"

#include <algorithm>

std::vector<CFavoriteColumns::Column> CFavoriteColumns::Defaults()
{
    return {{"Index", 120}, {"Message", 390}, {"PCTime", 250}, {"UETime", 150}};
}

std::string CFavoriteColumns::Key(const std::string& name)
{
    return "CallflowDesk\\Favorite\\colwidth\\" + name;
}

std::vector<CFavoriteColumns::Column> CFavoriteColumns::Load(CXMLAdapter& config)
{
    std::vector<Column> columns = Defaults();
    for (Column& column : columns) {
        const int width = config.GetInt(Key(column.name), 0);
        // A missing key reads as 0 and keeps the default. So does a stored 5: Message saved at 3
        // is stored as 5 and loads as 390.
        if (width > 5 && width < 1000)
            column.width = width;
    }
    return columns;
}

void CFavoriteColumns::Save(CXMLAdapter& config, const std::vector<int>& widths)
{
    const std::vector<Column> columns = Defaults();
    for (size_t i = 0; i < columns.size() && i < widths.size(); ++i)
        config.SetInt(Key(columns[i].name), std::max(widths[i], 5));
    config.FlushLater();
}
